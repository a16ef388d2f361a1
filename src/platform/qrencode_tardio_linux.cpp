// libqrencode, loaded at the charge sheet's first QR Code.
#include <qrencode.h>

#include "platform/tardia.h"

namespace {
constexpr const char* BIBLIOTECA = "libqrencode.so.4";
}

TERVANE_TARDIA(BIBLIOTECA, QRcode*, QRcode_encodeString,
               (const char* texto, int versao, QRecLevel nivel, QRencodeMode modo, int caixa),
               (texto, versao, nivel, modo, caixa))
TERVANE_TARDIA(BIBLIOTECA, void, QRcode_free, (QRcode * qr), (qr))
