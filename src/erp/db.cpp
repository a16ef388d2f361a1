// Connections to a client's ERP database over the Firebird OO API.
#include <fmt/format.h>

#include <stdexcept>

#include "common/encoding.h"
#include "erp/firebird.h"

namespace tervane::erp {

using namespace detail;

namespace {

// Read committed, so a retried read inside the transaction sees rows others committed.
constexpr unsigned char TPB[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait,
                                 isc_tpb_read_committed, isc_tpb_rec_version};
constexpr int DIALETO = 3;

}  // namespace

struct Connection::Impl {
    fb::IUtil* util;
    fb::ThrowStatusWrapper st;
    fb::IAttachment* att = nullptr;
    fb::ITransaction* tra = nullptr;

    explicit Impl(fb::IMaster* m) : util(m->getUtilInterface()), st(m->getStatus()) {}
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

    [[noreturn]] void falha(const fb::FbException& e) const {
        throw std::runtime_error(status_text(util, e.getStatus()));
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

Connection connect(const Conexao& c) {
    fb::IMaster* m = master();
    auto impl = std::make_unique<Connection::Impl>(m);
    auto& st = impl->st;
    const std::string alvo = fmt::format("{}/3050:{}", c.host, c.database);
    try {
        fb::IXpbBuilder* dpb = impl->util->getXpbBuilder(&st, fb::IXpbBuilder::DPB, nullptr, 0);
        try {
            // Names and paths in this block are UTF-8, as ours are.
            dpb->insertTag(&st, isc_dpb_utf8_filename);
            dpb->insertString(&st, isc_dpb_user_name, c.user.c_str());
            dpb->insertString(&st, isc_dpb_password, c.password.c_str());
            dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
            const Ref<fb::IProvider> provider(m->getDispatcher());
            impl->att = provider->attachDatabase(&st, alvo.c_str(), dpb->getBufferLength(&st),
                                                 dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    } catch (const fb::FbException& e) {
        throw std::runtime_error(fmt::format("não foi possível conectar ao banco {}: {}", alvo,
                                             status_text(impl->util, e.getStatus())));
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
    try {
        Impl::Preparada p = i.preparar(sql, params);
        if (p.stmt->getFlags(&i.st) & fb::IStatement::FLAG_HAS_CURSOR) {
            Ref<fb::IResultSet> rs(p.stmt->openCursor(&i.st, i.tra, p.in.meta.get(),
                                                      p.in.buf.data(), p.out.meta.get(), 0));
            while (rs->fetchNext(&i.st, p.out.buf.data()) == fb::IStatus::RESULT_OK) {
                por_linha(linha(i.st, i.util, i.att, i.tra, p.out));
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
        i.falha(e);
    }
}

std::vector<Row> Connection::query(std::string_view sql, const std::vector<Value>& params) {
    std::vector<Row> rows;
    each(sql, params, [&](Row&& r) { rows.push_back(std::move(r)); });
    return rows;
}

std::int64_t Connection::execute(std::string_view sql, const std::vector<Value>& params) {
    Impl& i = impl();
    try {
        Impl::Preparada p = i.preparar(sql, params);
        p.stmt->execute(&i.st, i.tra, p.in.meta.get(), p.in.buf.data(), p.out.meta.get(),
                        p.out.buf.data());
        return static_cast<std::int64_t>(p.stmt->getAffectedRecords(&i.st));
    } catch (const fb::FbException& e) {
        i.falha(e);
    }
}

void Connection::commit() {
    Impl& i = impl();
    if (!i.tra) return;
    try {
        i.tra->commit(&i.st);
        i.tra = nullptr;
    } catch (const fb::FbException& e) {
        i.falha(e);
    }
}

void Connection::rollback() {
    Impl& i = impl();
    if (!i.tra) return;
    try {
        i.tra->rollback(&i.st);
        i.tra = nullptr;
    } catch (const fb::FbException& e) {
        i.falha(e);
    }
}

}  // namespace tervane::erp
