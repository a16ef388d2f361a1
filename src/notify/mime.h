#pragma once
// Writes complete e-mail messages: multipart/mixed holding a multipart/alternative of plain
// text and HTML (UTF-8) and the attachments in base64. Every header value is made one line
// (line breaks and other control characters become spaces), so no text can add a header.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tervane::notify {

struct Endereco {
    std::string nome;   // display name, any text; encoded as the mail standards require
    std::string email;  // addr-spec
};

struct Anexo {
    std::string nome;  // file name
    std::string tipo = "application/pdf";
    std::string conteudo;  // bytes
};

struct Mensagem {
    Endereco from;
    std::vector<Endereco> to, cc, bcc;
    std::optional<Endereco> reply_to;
    std::string subject;
    std::string texto, html;
    std::vector<Anexo> anexos;
    std::string dominio_id;  // right part of the Message-ID
    // Further headers, after Message-ID, in this order (List-Unsubscribe, ...).
    std::vector<std::pair<std::string, std::string>> cabecalhos;
};

// The message bytes with CRLF line ends, ready for submission. Date is the local time of
// the clock with its UTC offset. Throws std::invalid_argument for an address that holds
// white space, control characters or any of , ; < > (it could add recipients), or a header
// name that is not a plain token.
std::string monta_mime(const Mensagem& m);

// "Nome <a@b>" or "a@b"; nullopt when the text holds no mailbox.
std::optional<Endereco> parse_endereco(std::string_view texto);

// The addr-specs of an address-list header value, groups opened; invalid input gives fewer.
std::vector<std::string> _enderecos(std::string_view valor);

// Standard base64, padded, on one line.
std::string base64(std::string_view bytes);

// The Message-ID's left part: the time in hundredths of a second, the process id and a
// random 64-bit number, joined by dots.
std::string _id_local();

}  // namespace tervane::notify
