#include "notify/boleto_pdf.h"

#include <fmt/format.h>
#include <hpdf.h>
#include <hpdf_objects.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "agent/config/ajustes.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/unicode.h"
#include "notify/barras_i25.h"
#include "notify/formatos.h"
#include "notify/linha_digitavel.h"
#include "notify/qr_imagem.h"

namespace tervane::notify {
namespace {

namespace fs = std::filesystem;

// Positions are millimetres from the top-left corner of an A4 portrait page.
constexpr double MM = 72.0 / 25.4;  // points per millimetre
constexpr double LARGURA = 210, ALTURA = 297;
constexpr double MARGEM_ESQ = 18, MARGEM_DIR = 18, MARGEM_TOPO = 16, MARGEM_BASE = 15;
constexpr double QUEBRA = ALTURA - MARGEM_BASE;  // a cell reaching below this starts a page
constexpr double RESPIRO = 1;                    // inner margin of a cell, left and right
constexpr double TRACO = 0.2;
constexpr double QR_LADO = 42;
// 405 narrow units at 0.254 mm (1/100 inch) make the 103 mm of the boleto's bar code.
constexpr double BARRA_ESTREITA = 0.254, BARRAS_ALTURA = 13;

struct Cor {
    int r, g, b;
};
constexpr Cor ESCURO{20, 20, 20}, CINZA{90, 90, 90}, VERDE{10, 90, 40}, RODAPE{110, 110, 110},
    REGUA{210, 210, 210};

// The standard PDF fonts, not embedded, in WinAnsi (Latin-1 in the printable range).
enum Fonte { HELVETICA, HELVETICA_NEGRITO, COURIER, N_FONTES };
constexpr const char* FONTES[N_FONTES] = {"Helvetica", "Helvetica-Bold", "Courier"};
constexpr const char* CODIFICACAO = "WinAnsiEncoding";

enum class Depois { proxima_linha, direita, abaixo };

struct Erro {
    HPDF_STATUS codigo = HPDF_OK, detalhe = 0;
};

void HPDF_STDCALL _anota_erro(HPDF_STATUS codigo, HPDF_STATUS detalhe, void* dados) {
    auto* erro = static_cast<Erro*>(dados);
    if (erro->codigo == HPDF_OK) *erro = {codigo, detalhe};
}

using Documento = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

// One libharu document per thread, emptied for every sheet: libharu keeps the fonts' metrics
// and encodings across HPDF_NewDoc, so they are built once rather than for every sheet.
struct Livro {
    Erro erro;  // declared first: the document reports into it until it is freed
    Documento doc{HPDF_New(&_anota_erro, &erro), &HPDF_Free};
};

// The document with the writer's cursor and current font and colours.
struct Folha {
    HPDF_Doc doc;
    Erro& erro;
    HPDF_Page pagina = nullptr;
    std::array<HPDF_Font, N_FONTES> fontes{};
    double x = MARGEM_ESQ, y = MARGEM_TOPO;
    Fonte fonte = HELVETICA;
    double tamanho = 11;  // points
    Cor texto{0, 0, 0}, traco{0, 0, 0};

    explicit Folha(Livro& l) : doc(l.doc.get()), erro(l.erro) {}
    Folha(const Folha&) = delete;
    Folha& operator=(const Folha&) = delete;
    // The sheet's objects go with it; the fonts' metrics stay for the next one.
    ~Folha() {
        if (doc) HPDF_FreeDoc(doc);
    }
};

HPDF_REAL _r(double v) {
    return static_cast<HPDF_REAL>(v);
}
HPDF_REAL _x(double mm) {
    return _r(mm * MM);
}
HPDF_REAL _y(double mm) {
    return _r((ALTURA - mm) * MM);
}

void _confere(const Folha& f, std::string_view etapa) {
    if (f.erro.codigo == HPDF_OK) return;
    throw std::runtime_error(
        fmt::format("não foi possível gerar o PDF ({}): erro 0x{:04X} do "
                    "libharu, detalhe {}",
                    etapa, f.erro.codigo, f.erro.detalhe));
}

// Characters outside ISO-8859-1 become "?"; so do the C1 controls, which WinAnsi would
// draw as other glyphs.
std::string _latin1(std::string_view s) {
    std::string out = common::utf8_to_latin1(s);
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) ch = '?';
    }
    return out;
}

void _cor_texto(Folha& f, Cor c) {
    f.texto = c;
    HPDF_Page_SetRGBFill(f.pagina, _r(c.r / 255.0), _r(c.g / 255.0), _r(c.b / 255.0));
}

void _cor_traco(Folha& f, Cor c) {
    f.traco = c;
    HPDF_Page_SetRGBStroke(f.pagina, _r(c.r / 255.0), _r(c.g / 255.0), _r(c.b / 255.0));
}

void _fonte(Folha& f, Fonte fonte, double tamanho) {
    f.fonte = fonte;
    f.tamanho = tamanho;
}

// A new page starts with a fresh graphics state: the colours and the rule width go again.
void _nova_pagina(Folha& f) {
    f.pagina = HPDF_AddPage(f.doc);
    HPDF_Page_SetWidth(f.pagina, _r(LARGURA * MM));
    HPDF_Page_SetHeight(f.pagina, _r(ALTURA * MM));
    HPDF_Page_SetLineWidth(f.pagina, _r(TRACO * MM));
    _cor_texto(f, f.texto);
    _cor_traco(f, f.traco);
    f.x = MARGEM_ESQ;
    f.y = MARGEM_TOPO;
}

void _avanca(Folha& f, double h) {
    f.x = MARGEM_ESQ;
    f.y += h;
}

// One line of text at the cursor, left-aligned and vertically centred in a w by h box
// (w 0: up to the right margin); `espaco` is extra word spacing in points.
void _celula(Folha& f, double w, double h, std::string_view texto, Depois depois,
             double espaco = 0) {
    if (w == 0) w = LARGURA - MARGEM_DIR - f.x;
    if (f.y + h > QUEBRA) {
        const double x = f.x;
        _nova_pagina(f);
        f.x = x;
    }
    if (!texto.empty()) {
        const double base = f.y + h / 2 + 0.3 * f.tamanho / MM;
        HPDF_Page_BeginText(f.pagina);
        HPDF_Page_SetFontAndSize(f.pagina, f.fontes[f.fonte], _r(f.tamanho));
        if (espaco != 0) HPDF_Page_SetWordSpace(f.pagina, _r(espaco));
        HPDF_Page_TextOut(f.pagina, _x(f.x + RESPIRO), _y(base), std::string(texto).c_str());
        if (espaco != 0) HPDF_Page_SetWordSpace(f.pagina, 0);
        HPDF_Page_EndText(f.pagina);
        _confere(f, "escrever o texto");
    }
    switch (depois) {
        case Depois::proxima_linha:
            _avanca(f, h);
            break;
        case Depois::direita:
            f.x += w;
            break;
        case Depois::abaixo:
            f.y += h;
            break;
    }
}

using Larguras = std::array<std::array<HPDF_INT, 256>, N_FONTES>;

// Glyph widths of every code, in 1/1000 of the font size. The fonts' metrics never change,
// so they are read once per process rather than looked up glyph by glyph on every sheet.
const Larguras& _larguras() {
    static const Larguras tabela = [] {
        Larguras t{};
        const Documento doc(HPDF_New(nullptr, nullptr), &HPDF_Free);
        for (int i = 0; i < N_FONTES; ++i) {
            const HPDF_Font fonte = doc ? HPDF_GetFont(doc.get(), FONTES[i], CODIFICACAO) : nullptr;
            if (!fonte)
                throw std::runtime_error(
                    fmt::format("não foi possível gerar o PDF: fonte {} indisponível", FONTES[i]));
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<HPDF_BYTE>(b);
                t[i][b] = HPDF_Font_TextWidth(fonte, &byte, 1).width;
            }
        }
        return t;
    }();
    return tabela;
}

// Text wrapped into lines of width w (0: up to the right margin) and height h, broken at
// spaces or, for a word longer than a line, inside it; every line but the last of a
// paragraph is justified by widening its spaces.
void _bloco(Folha& f, double w, double h, std::string_view texto) {
    if (w == 0) w = LARGURA - MARGEM_DIR - f.x;
    std::string s;
    std::copy_if(texto.begin(), texto.end(), std::back_inserter(s),
                 [](char c) { return c != '\r'; });
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const auto& largura = _larguras()[f.fonte];
    const double maximo = (w - 2 * RESPIRO) * MM * 1000 / f.tamanho;
    constexpr size_t NENHUM = std::string::npos;
    size_t i = 0, inicio = 0, espaco = NENHUM;
    double soma = 0, antes_do_espaco = 0;
    int espacos = 0;
    const auto quebra = [&](size_t fim, double extra) {
        _celula(f, w, h, std::string_view(s).substr(inicio, fim - inicio), Depois::abaixo, extra);
    };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            quebra(i, 0);
            inicio = ++i;
            espaco = NENHUM, soma = 0, espacos = 0;
            continue;
        }
        if (c == ' ') espaco = i, antes_do_espaco = soma, ++espacos;
        soma += largura[c];
        if (soma <= maximo) {
            ++i;
            continue;
        }
        if (espaco == NENHUM) {
            if (i == inicio) ++i;  // a single glyph wider than the line still goes somewhere
            quebra(i, 0);
        } else {
            // libharu refuses a word spacing above its bound and fails the whole sheet; a
            // line of two short words before a long one stays loose rather than justified.
            const double extra =
                espacos > 1
                    ? std::min((maximo - antes_do_espaco) / 1000 * f.tamanho / (espacos - 1),
                               static_cast<double>(HPDF_MAX_WORDSPACE))
                    : 0;
            quebra(espaco, extra);
            i = espaco + 1;
        }
        inicio = i;
        espaco = NENHUM, soma = 0, espacos = 0;
    }
    quebra(i, 0);
    f.x = MARGEM_ESQ;
}

void _regua(Folha& f, double y) {
    HPDF_Page_MoveTo(f.pagina, _x(MARGEM_ESQ), _y(y));
    HPDF_Page_LineTo(f.pagina, _x(LARGURA - MARGEM_DIR), _y(y));
    HPDF_Page_Stroke(f.pagina);
}

// The QR image, one pixel per module, with its top-left corner at (x, y), `lado` wide; the
// cursor stays. A stencil mask of one bit per module painted black: viewers scale masks
// without smoothing, so the modules stay sharp down to 72 dpi, where an image gets blurred.
void _qr(Folha& f, const std::string& pix, double x, double y, double lado) {
    const ImagemQr qr = qr_imagem(pix);
    // libharu's one-bit images leave out the padding of each row to a byte (and go through
    // CCITT): the packed rows go in as bytes, then the dictionary says what they are.
    const HPDF_Image imagem = HPDF_LoadRawImageFromMem(f.doc, qr.bits.data(), qr.bytes_linha,
                                                       qr.lado, HPDF_CS_DEVICE_GRAY, 8);
    _confere(f, "desenhar o QR Code");
    HPDF_Dict_RemoveElement(imagem, "ColorSpace");
    HPDF_Dict_AddNumber(imagem, "Width", static_cast<HPDF_INT32>(qr.lado));
    HPDF_Dict_AddNumber(imagem, "BitsPerComponent", 1);
    HPDF_Dict_AddBoolean(imagem, "ImageMask", HPDF_TRUE);
    HPDF_Page_SetGrayFill(f.pagina, 0);
    HPDF_Page_DrawImage(f.pagina, imagem, _x(x), _y(y + lado), _x(lado), _x(lado));
    _cor_texto(f, f.texto);
    _confere(f, "desenhar o QR Code");
}

void _linha_dado(Folha& f, std::string_view rotulo, std::string_view valor) {
    f.x = MARGEM_ESQ;
    _fonte(f, HELVETICA_NEGRITO, 11);
    _celula(f, 38, 7, rotulo, Depois::direita);
    _fonte(f, HELVETICA, 11);
    _bloco(f, 136, 7, _latin1(valor));
}

void _bloco_pix(Folha& f, const std::string& pix) {
    const double y0 = f.y;
    _qr(f, pix, MARGEM_ESQ, y0, QR_LADO);
    f.x = 64, f.y = y0 + 2;
    _fonte(f, HELVETICA_NEGRITO, 11);
    _celula(f, 0, 7, "Pague por PIX", Depois::proxima_linha);
    f.x = 64, f.y = y0 + 10;
    _fonte(f, HELVETICA, 9);
    _cor_texto(f, CINZA);
    _bloco(f, 128, 5,
           "Aponte a camera do seu banco para o QR Code ao lado, ou copie o codigo abaixo.");
    _cor_texto(f, ESCURO);
    f.y = std::max(f.y, y0 + 46), f.x = MARGEM_ESQ;
    _avanca(f, 3);
    _fonte(f, HELVETICA_NEGRITO, 10);
    _celula(f, 0, 6, "PIX copia e cola:", Depois::proxima_linha);
    _fonte(f, COURIER, 8);
    _bloco(f, 0, 4.5, _latin1(pix));
    _avanca(f, 2);
}

// A bare 47-digit line in the grouping printed on every boleto; any other text as stored.
std::string _linha_legivel(const std::string& linha) {
    const std::string d = common::only_digits(linha);
    if (d.size() != 47 || d.size() != common::strip(linha).size()) return common::strip(linha);
    return linha_agrupada(d);
}

// Starts a new page unless h more millimetres fit above the bottom margin, so that what
// follows stays together.
void _reserva(Folha& f, double h) {
    if (f.y + h > QUEBRA) _nova_pagina(f);
}

// The bar code as filled rectangles, its top at the cursor and its left edge in line with
// the text; the cursor goes below it. Vector bars print sharp at any resolution, and the
// margin beside them is far wider than the quiet zone a reader needs. Drawn in units of one
// narrow bar by the bars' height, each bar is a few short whole numbers in the page.
void _barras(Folha& f, const std::string& barras) {
    _reserva(f, BARRAS_ALTURA);
    HPDF_Page_GSave(f.pagina);
    HPDF_Page_Concat(f.pagina, _x(BARRA_ESTREITA), 0, 0, _x(BARRAS_ALTURA),
                     _x(MARGEM_ESQ + RESPIRO), _y(f.y + BARRAS_ALTURA));
    HPDF_Page_SetGrayFill(f.pagina, 0);
    int x = 0;
    bool barra = true;
    for (const unsigned char w : barras_i25(barras)) {
        if (barra) HPDF_Page_Rectangle(f.pagina, _r(x), 0, _r(w), 1);
        x += w;
        barra = !barra;
    }
    HPDF_Page_Fill(f.pagina);
    HPDF_Page_GRestore(f.pagina);
    _confere(f, "desenhar o codigo de barras");
    f.y += BARRAS_ALTURA;
    f.x = MARGEM_ESQ;
}

// Below the PIX code, for those who pay it as a boleto: the line to type and the bar code
// to scan, kept together on one page.
void _bloco_boleto(Folha& f, const LinhaDigitavel& linha) {
    _reserva(f, 3 + 7 + 7 + 2 + BARRAS_ALTURA);
    _avanca(f, 3);
    _fonte(f, HELVETICA_NEGRITO, 11);
    _celula(f, 0, 7, "Ou pague como boleto", Depois::proxima_linha);
    _fonte(f, COURIER, 12);
    _celula(f, 0, 7, linha_agrupada(linha.digitos), Depois::proxima_linha);
    _avanca(f, 2);
    _barras(f, linha.barras);
    _avanca(f, 2);
}

// Without PIX the payer pays the boleto itself: its digitable line takes the PIX block's
// place, with the bar code below when the line passes its checks.
void _bloco_linha(Folha& f, const std::string& linha, const LinhaDigitavel& lida) {
    _fonte(f, HELVETICA_NEGRITO, 11);
    _celula(f, 0, 7, "Linha digitavel:", Depois::proxima_linha);
    _fonte(f, COURIER, 12);
    _bloco(f, 0, 7, _latin1(_linha_legivel(linha)));
    _fonte(f, HELVETICA, 9);
    _cor_texto(f, CINZA);
    _bloco(f, 0, 5, "Pague no app ou internet banking do seu banco com a linha digitavel acima.");
    _cor_texto(f, ESCURO);
    if (!lida.barras.empty()) {
        _avanca(f, 3);
        _barras(f, lida.barras);
    }
    _avanca(f, 2);
}

void _abre(Folha& f) {
    if (!f.doc) throw std::runtime_error("não foi possível gerar o PDF: sem memória");
    f.erro = {};
    HPDF_NewDoc(f.doc);
    _confere(f, "criar o documento");
    // The text only: the QR image is a few hundred bytes that deflate cannot shrink.
    HPDF_SetCompressionMode(f.doc, HPDF_COMP_TEXT);
    for (int i = 0; i < N_FONTES; ++i) {
        f.fontes[i] = HPDF_GetFont(f.doc, FONTES[i], CODIFICACAO);
        _confere(f, fmt::format("carregar a fonte {}", FONTES[i]));
    }
    _nova_pagina(f);
    _confere(f, "criar a página");
}

std::string _salva(Folha& f) {
    HPDF_SaveToStream(f.doc);
    _confere(f, "montar o documento");
    HPDF_UINT32 tamanho = HPDF_GetStreamSize(f.doc);
    std::string bytes(tamanho, '\0');
    HPDF_ReadFromStream(f.doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &tamanho);
    _confere(f, "montar o documento");
    bytes.resize(tamanho);
    return bytes;
}

}  // namespace

std::string ficha_pdf(const Candidato& c, std::optional<std::string_view> loja,
                      const common::Feriados& extras) {
    const std::string nome = c.nome && !c.nome->empty() ? common::strip(*c.nome) : "Cliente";
    const std::string pix = common::strip(c.pix.value_or(""));
    const std::string linha = common::only_digits(c.linha.value_or("")).empty() ? "" : *c.linha;
    thread_local Livro livro;
    Folha f(livro);
    _abre(f);

    _fonte(f, HELVETICA_NEGRITO, 18);
    _cor_texto(f, ESCURO);
    _celula(f, 0, 10, _latin1(loja && !loja->empty() ? common::upper(*loja) : "VELMORA"),
            Depois::proxima_linha);
    _fonte(f, HELVETICA, 11);
    _cor_texto(f, CINZA);
    _celula(f, 0, 7,
            !pix.empty()     ? "Cobranca - pague por PIX"
            : !linha.empty() ? "Cobranca - pague pela linha digitavel"
                             : "Cobranca",
            Depois::proxima_linha);
    _cor_traco(f, REGUA);
    _regua(f, f.y + 1);
    _avanca(f, 6);

    _cor_texto(f, ESCURO);
    _linha_dado(f, "Cliente:", nome);
    if (!c.doc_cli.value_or("").empty()) _linha_dado(f, "CNPJ/CPF:", fmt_doc(c.doc_cli));
    if (const std::string doc = common::strip(c.doc.value_or("")); !doc.empty()) {
        _linha_dado(f, "Documento:", doc);
    }
    _linha_dado(f, "Vencimento:", vencimento_br(c.venc, extras));
    _avanca(f, 1);

    _fonte(f, HELVETICA_NEGRITO, 15);
    _cor_texto(f, VERDE);
    _celula(f, 0, 10, "Valor: R$ " + brl(c.valor), Depois::proxima_linha);
    _cor_texto(f, ESCURO);
    _avanca(f, 2);

    // A line that fails its checks is never drawn: a bar code that scans as another boleto,
    // or as none, is worse than no bar code.
    const LinhaDigitavel lida = linha.empty() ? LinhaDigitavel{} : ler_linha(linha);
    if (!pix.empty()) {
        _bloco_pix(f, pix);
        if (!lida.barras.empty()) _bloco_boleto(f, lida);
    } else if (!linha.empty()) {
        _bloco_linha(f, linha, lida);
    }

    _avanca(f, 4);
    _cor_traco(f, REGUA);
    _regua(f, f.y);
    _avanca(f, 3);
    _fonte(f, HELVETICA, 9);
    _cor_texto(f, RODAPE);
    _bloco(f, 0, 5, "Caso ja tenha efetuado o pagamento, favor desconsiderar.");
    _avanca(f, 1);
    _bloco(f, 0, 5, _latin1(config::ajuste("CONTATO")));

    return _salva(f);
}

fs::path gera_pdf(const Candidato& c, const fs::path& path, std::optional<std::string_view> loja,
                  const common::Feriados& extras) {
    common::write_file(path, ficha_pdf(c, loja, extras));
    return path;
}

}  // namespace tervane::notify
