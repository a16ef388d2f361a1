#pragma once
// The Firebird client library behind every connection, and the messages exchanged with it.
#include <firebird/Interface.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "erp/db.h"

namespace tervane::erp::detail {

namespace fb = Firebird;

// The refusal of the process's library, when it was refused.
std::optional<std::string> fbclient_recusada();

// The master interface of the library at `file`; each library is loaded once.
fb::IMaster* master(const std::filesystem::path& file);

// The driver's message for a failed call, in UTF-8.
std::string status_text(fb::IUtil* util, fb::IStatus* status);

struct Release {
    template <class T>
    void operator()(T* p) const {
        p->release();
    }
};
// An interface reference; calls that end an object on success (commit, close) are followed
// by ref.release() so the failure path still lets go of it.
template <class T>
using Ref = std::unique_ptr<T, Release>;

// A message and its buffer, laid out by its own metadata.
struct Mensagem {
    Ref<fb::IMessageMetadata> meta;
    std::vector<unsigned char> buf;
};

// The input message for the bound values: text as WIN1252 VARCHAR (a blob of its own for a
// blob placeholder), int64 as BIGINT, Decimal as a scaled BIGINT (the placeholder's scale
// when it is exact numeric, half to even), dates and timestamps; a null keeps the type the
// statement gave its placeholder.
Mensagem entrada(fb::ThrowStatusWrapper& st, fb::IUtil* util, fb::IAttachment* att,
                 fb::ITransaction* tra, fb::IMessageMetadata* described,
                 const std::vector<Value>& params);

// `n` fields of one type: the layout of values no prepared statement has described.
Ref<fb::IMessageMetadata> campos(fb::ThrowStatusWrapper& st, fb::IMaster* m, unsigned n,
                                 unsigned type, unsigned length);

// An empty buffer for the output message the statement describes.
Mensagem saida(fb::ThrowStatusWrapper& st, Ref<fb::IMessageMetadata> described);

// The fetched row in `m`, in select-list order; text blobs are read through att and tra.
Row linha(fb::ThrowStatusWrapper& st, fb::IUtil* util, fb::IAttachment* att, fb::ITransaction* tra,
          const Mensagem& m);

}  // namespace tervane::erp::detail
