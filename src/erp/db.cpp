// Connections to a client's ERP database over the Firebird OO API.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/encoding.h"
#include "erp/firebird.h"
#include "erp/vigia.h"
#include "platform/program_dir.h"

namespace tervane::erp {

using namespace detail;

namespace {

// Read committed, so a retried read inside the transaction sees rows others committed.
constexpr unsigned char TPB[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait,
                                 isc_tpb_read_committed, isc_tpb_rec_version};
constexpr int DIALETO = 3;
constexpr size_t ORIGINAL_CURTO = 80;

// The client's codes, first to last, of a failed call.
std::vector<intptr_t> codigos(fb::IStatus* status) {
    std::vector<intptr_t> out;
    const intptr_t* v = status->getErrors();
    while (v && v[0] == isc_arg_gds) {
        out.push_back(v[1]);
        v += 2;
        // Skip this code's arguments up to the next code or the end.
        while (v[0] != isc_arg_end && v[0] != isc_arg_gds) v += v[0] == isc_arg_cstring ? 3 : 2;
    }
    return out;
}

// The start of the client's text: its first line, whole words up to ORIGINAL_CURTO bytes.
std::string inicio(const std::string& texto) {
    std::string l = texto.substr(0, texto.find('\n'));
    if (l.size() <= ORIGINAL_CURTO) return l;
    const size_t corte = l.rfind(' ', ORIGINAL_CURTO);
    return l.substr(0, corte == std::string::npos ? ORIGINAL_CURTO : corte) + "…";
}

std::string curta(const std::vector<intptr_t>& cod, const Conexao& c, bool esgotado,
                  const std::string& texto) {
    const auto tem = [&](intptr_t x) { return std::find(cod.begin(), cod.end(), x) != cod.end(); };
    const std::string onde = fmt::format("{}:3050", c.host);
    if (tem(isc_login)) return fmt::format("usuário ou senha do ERP recusados ({})", c.user);
    if (tem(isc_io_open_err) || (tem(isc_io_error) && !tem(isc_network_error))) {
        return fmt::format("banco do ERP não encontrado no servidor: {}", c.database);
    }
    if (esgotado) return fmt::format("ERP não responde ({})", onde);
    if (tem(isc_network_error) || tem(isc_net_connect_err) || tem(isc_connect_reject)) {
        return fmt::format("servidor do ERP fora do ar ou inacessível ({})", onde);
    }
    return fmt::format("falha ao conectar ao ERP ({}): {}", onde, inicio(texto));
}

// The program's path as the server lists it (MON$ATTACHMENTS), found once: left to the client,
// it would read /proc/self/exe again at every attach. Empty when unknown, and the client's
// own look-up applies.
const std::string& nome_do_processo() {
    static const std::string nome = [] {
        try {
            const std::u8string p = platform::program_file().u8string();
            return std::string(p.begin(), p.end());
        } catch (const std::exception&) {
            return std::string();
        }
    }();
    return nome;
}

}  // namespace

struct Connection::Impl {
    fb::IMaster* m;
    fb::IUtil* util;
    fb::ThrowStatusWrapper st;
    fb::IAttachment* att = nullptr;
    fb::ITransaction* tra = nullptr;
    std::string onde;  // host:3050, for the user

    Impl(fb::IMaster* master, std::string host)
        : m(master),
          util(master->getUtilInterface()),
          st(master->getStatus()),
          onde(std::move(host)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Uncommitted work is rolled back; a failure here (a lost server) only lets go.
    ~Impl() {
        if (tra) {
            try {
                tra->rollback(&st);
            } catch (const fb::FbException&) {
                tra->release();
            }
        }
        if (att) {
            try {
                att->detach(&st);
            } catch (const fb::FbException&) {
                att->release();
            }
        }
        st.dispose();
    }

    Vigia vigia() { return Vigia(m, att, std::chrono::seconds(ESPERA_RESPOSTA)); }

    [[noreturn]] void falha(const fb::FbException& e, const Vigia& v) const {
        const std::string texto = status_text(util, e.getStatus());
        if (v.esgotou()) throw ErroConexao(fmt::format("ERP não responde ({})", onde), texto);
        throw std::runtime_error(texto);
    }

    fb::ITransaction* transacao() {
        if (!tra) tra = att->startTransaction(&st, sizeof TPB, TPB);
        return tra;
    }

    struct Preparada {
        Ref<fb::IStatement> stmt;
        Mensagem in, out;
    };

    Preparada preparar(std::string_view sql, const std::vector<Value>& params) {
        const std::string text = common::utf8_to_win1252(sql);
        Ref<fb::IStatement> stmt(att->prepare(&st, transacao(), 0, text.c_str(), DIALETO,
                                              fb::IStatement::PREPARE_PREFETCH_METADATA));
        const Ref<fb::IMessageMetadata> described(stmt->getInputMetadata(&st));
        Mensagem in = entrada(st, util, att, tra, described.get(), params);
        Mensagem out = saida(st, Ref<fb::IMessageMetadata>(stmt->getOutputMetadata(&st)));
        return {std::move(stmt), std::move(in), std::move(out)};
    }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
Connection::~Connection() {
    close();
}

void Connection::close() noexcept {
    impl_.reset();
}

ErroConexao::ErroConexao(std::string curta, const std::string& original)
    : std::runtime_error(fmt::format("{} — {}", curta, original)), curta_(std::move(curta)) {}

Connection connect(const Conexao& c) {
    if (auto motivo = detail::fbclient_recusada()) throw std::runtime_error(std::move(*motivo));
    return connect(c, fbclient());
}

Connection connect(const Conexao& c, const std::filesystem::path& biblioteca) {
    fb::IMaster* m = nullptr;
    try {
        m = master(biblioteca);
    } catch (const std::exception& e) {
        throw ErroConexao(
            fmt::format("biblioteca cliente do Firebird ausente ou inválida ({})",
                        std::string(reinterpret_cast<const char*>(biblioteca.u8string().c_str()))),
            e.what());
    }
    auto impl = std::make_unique<Connection::Impl>(m, fmt::format("{}:3050", c.host));
    auto& st = impl->st;
    const std::string alvo = fmt::format("{}/3050:{}", c.host, c.database);
    const auto inicio_conexao = std::chrono::steady_clock::now();
    try {
        fb::IXpbBuilder* dpb = impl->util->getXpbBuilder(&st, fb::IXpbBuilder::DPB, nullptr, 0);
        try {
            // Names and paths in this block are UTF-8, as ours are.
            dpb->insertTag(&st, isc_dpb_utf8_filename);
            dpb->insertString(&st, isc_dpb_user_name, c.user.c_str());
            dpb->insertString(&st, isc_dpb_password, c.password.c_str());
            dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
            dpb->insertInt(&st, isc_dpb_connect_timeout, ESPERA_CONEXAO);
            if (!nome_do_processo().empty()) {
                dpb->insertString(&st, isc_dpb_process_name, nome_do_processo().c_str());
            }
            const Ref<fb::IProvider> provider(m->getDispatcher());
            impl->att = provider->attachDatabase(&st, alvo.c_str(), dpb->getBufferLength(&st),
                                                 dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    } catch (const fb::FbException& e) {
        const std::string texto = status_text(impl->util, e.getStatus());
        // A host that takes the connection and never answers ends in a plain rejection once
        // the time-out has run out.
        const bool esgotado = std::chrono::steady_clock::now() - inicio_conexao >=
                              std::chrono::seconds(ESPERA_CONEXAO - 1);
        throw ErroConexao(curta(codigos(e.getStatus()), c, esgotado, texto),
                          fmt::format("não foi possível conectar ao banco {}: {}", alvo, texto));
    }
    return Connection(std::move(impl));
}

Connection::Impl& Connection::impl() {
    if (!impl_) throw std::runtime_error("a conexão com o banco já foi fechada");
    return *impl_;
}

void Connection::each(std::string_view sql, const std::vector<Value>& params,
                      const std::function<void(Row&&)>& por_linha) {
    Impl& i = impl();
    Vigia v = i.vigia();
    try {
        Impl::Preparada p = i.preparar(sql, params);
        if (p.stmt->getFlags(&i.st) & fb::IStatement::FLAG_HAS_CURSOR) {
            Ref<fb::IResultSet> rs(p.stmt->openCursor(&i.st, i.tra, p.in.meta.get(),
                                                      p.in.buf.data(), p.out.meta.get(), 0));
            while (rs->fetchNext(&i.st, p.out.buf.data()) == fb::IStatus::RESULT_OK) {
                v.renovar();
                por_linha(linha(i.st, i.util, i.att, i.tra, p.out));
                v.renovar();  // the caller's time with the row is not the server's
            }
            rs->close(&i.st);
            (void)rs.release();
        } else {
            // EXECUTE PROCEDURE and RETURNING give their one row without a cursor.
            p.stmt->execute(&i.st, i.tra, p.in.meta.get(), p.in.buf.data(), p.out.meta.get(),
                            p.out.buf.data());
            if (p.out.meta->getCount(&i.st) > 0) {
                por_linha(linha(i.st, i.util, i.att, i.tra, p.out));
            }
        }
    } catch (const fb::FbException& e) {
        i.falha(e, v);
    }
}

std::vector<Row> Connection::query(std::string_view sql, const std::vector<Value>& params) {
    std::vector<Row> rows;
    each(sql, params, [&](Row&& r) { rows.push_back(std::move(r)); });
    return rows;
}

std::int64_t Connection::execute(std::string_view sql, const std::vector<Value>& params) {
    Impl& i = impl();
    const Vigia v = i.vigia();
    try {
        Impl::Preparada p = i.preparar(sql, params);
        p.stmt->execute(&i.st, i.tra, p.in.meta.get(), p.in.buf.data(), p.out.meta.get(),
                        p.out.buf.data());
        return static_cast<std::int64_t>(p.stmt->getAffectedRecords(&i.st));
    } catch (const fb::FbException& e) {
        i.falha(e, v);
    }
}

Row Connection::execute_immediate(std::string_view sql, const std::vector<Value>& params,
                                  unsigned inteiros) {
    Impl& i = impl();
    const Vigia v = i.vigia();
    try {
        const std::string text = common::utf8_to_win1252(sql);
        fb::ITransaction* tra = i.transacao();
        // Described as text, each value takes its own type as it is laid out.
        const Ref<fb::IMessageMetadata> tipos(
            campos(i.st, i.m, static_cast<unsigned>(params.size()), SQL_VARYING, 1));
        Mensagem in = entrada(i.st, i.util, i.att, tra, tipos.get(), params);
        Mensagem out = saida(i.st, campos(i.st, i.m, inteiros, SQL_INT64, sizeof(ISC_INT64)));
        i.att->execute(&i.st, tra, 0, text.c_str(), DIALETO, in.meta.get(), in.buf.data(),
                       inteiros ? out.meta.get() : nullptr, out.buf.data());
        return inteiros ? linha(i.st, i.util, i.att, tra, out) : Row{};
    } catch (const fb::FbException& e) {
        i.falha(e, v);
    }
}

void Connection::commit() {
    Impl& i = impl();
    if (!i.tra) return;
    const Vigia v = i.vigia();
    try {
        i.tra->commit(&i.st);
        i.tra = nullptr;
    } catch (const fb::FbException& e) {
        i.falha(e, v);
    }
}

void Connection::rollback() {
    Impl& i = impl();
    if (!i.tra) return;
    const Vigia v = i.vigia();
    try {
        i.tra->rollback(&i.st);
        i.tra = nullptr;
    } catch (const fb::FbException& e) {
        i.falha(e, v);
    }
}

}  // namespace tervane::erp
