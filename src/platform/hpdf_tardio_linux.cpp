// libharu, loaded at the charge sheet's first call.
#include <hpdf.h>
#include <hpdf_objects.h>

#include "platform/tardia.h"

namespace {
constexpr const char* BIBLIOTECA = "libhpdf-2.3.0.so";
}

TERVANE_TARDIA(BIBLIOTECA, HPDF_Doc, HPDF_New, (HPDF_Error_Handler fn, void* dados), (fn, dados))
TERVANE_TARDIA(BIBLIOTECA, void, HPDF_Free, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_NewDoc, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, void, HPDF_FreeDoc, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_SetCompressionMode, (HPDF_Doc d, HPDF_UINT modo),
               (d, modo))
TERVANE_TARDIA(BIBLIOTECA, HPDF_Page, HPDF_AddPage, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, HPDF_Font, HPDF_GetFont,
               (HPDF_Doc d, const char* fonte, const char* cod), (d, fonte, cod))
TERVANE_TARDIA(BIBLIOTECA, HPDF_TextWidth, HPDF_Font_TextWidth,
               (HPDF_Font f, const HPDF_BYTE* texto, HPDF_UINT n), (f, texto, n))
TERVANE_TARDIA(BIBLIOTECA, HPDF_Image, HPDF_LoadRawImageFromMem,
               (HPDF_Doc d, const HPDF_BYTE* buf, HPDF_UINT w, HPDF_UINT h, HPDF_ColorSpace cs,
                HPDF_UINT bits),
               (d, buf, w, h, cs, bits))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Dict_AddBoolean,
               (HPDF_Dict d, const char* chave, HPDF_BOOL v), (d, chave, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Dict_AddNumber,
               (HPDF_Dict d, const char* chave, HPDF_INT32 v), (d, chave, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Dict_RemoveElement, (HPDF_Dict d, const char* chave),
               (d, chave))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_SaveToStream, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, HPDF_UINT32, HPDF_GetStreamSize, (HPDF_Doc d), (d))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_ReadFromStream,
               (HPDF_Doc d, HPDF_BYTE* buf, HPDF_UINT32* n), (d, buf, n))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetWidth, (HPDF_Page p, HPDF_REAL v), (p, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetHeight, (HPDF_Page p, HPDF_REAL v), (p, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetLineWidth, (HPDF_Page p, HPDF_REAL v), (p, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetWordSpace, (HPDF_Page p, HPDF_REAL v), (p, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetGrayFill, (HPDF_Page p, HPDF_REAL v), (p, v))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetRGBFill,
               (HPDF_Page p, HPDF_REAL r, HPDF_REAL g, HPDF_REAL b), (p, r, g, b))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetRGBStroke,
               (HPDF_Page p, HPDF_REAL r, HPDF_REAL g, HPDF_REAL b), (p, r, g, b))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_SetFontAndSize,
               (HPDF_Page p, HPDF_Font f, HPDF_REAL tamanho), (p, f, tamanho))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_BeginText, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_EndText, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_TextOut,
               (HPDF_Page p, HPDF_REAL x, HPDF_REAL y, const char* texto), (p, x, y, texto))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_MoveTo, (HPDF_Page p, HPDF_REAL x, HPDF_REAL y),
               (p, x, y))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_LineTo, (HPDF_Page p, HPDF_REAL x, HPDF_REAL y),
               (p, x, y))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_Stroke, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_Rectangle,
               (HPDF_Page p, HPDF_REAL x, HPDF_REAL y, HPDF_REAL w, HPDF_REAL h), (p, x, y, w, h))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_Fill, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_GSave, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_GRestore, (HPDF_Page p), (p))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_Concat,
               (HPDF_Page p, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d, HPDF_REAL x,
                HPDF_REAL y),
               (p, a, b, c, d, x, y))
TERVANE_TARDIA(BIBLIOTECA, HPDF_STATUS, HPDF_Page_DrawImage,
               (HPDF_Page p, HPDF_Image img, HPDF_REAL x, HPDF_REAL y, HPDF_REAL w, HPDF_REAL h),
               (p, img, x, y, w, h))
