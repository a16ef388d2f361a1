// wa-notificador: WhatsApp messages to the first client's payers about their issued boletos.
#include "notify/notificador.h"
#include "notify/wa_notificador.h"

int main(int argc, char** argv) {
    using namespace tervane::notify;
    return notificador::principal(wa_notif::wa_notificador, argc, argv);
}
