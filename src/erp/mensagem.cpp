// Values to and from Firebird message buffers.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/encoding.h"
#include "erp/firebird.h"

namespace tervane::erp::detail {

namespace {

constexpr unsigned WIN1252 = 53;       // Firebird's id of the character set
constexpr size_t MAX_VARCHAR = 32765;  // longest VARCHAR a message can carry
constexpr unsigned FRACOES = 100;      // microseconds per 1/10000 s

template <class T>
void put(std::vector<unsigned char>& buf, unsigned offset, const T& v) {
    std::memcpy(buf.data() + offset, &v, sizeof v);
}

template <class T>
T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool exact_numeric(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Decimal places sent for a Decimal: the placeholder's own when it is NUMERIC/DECIMAL.
int casas(fb::ThrowStatusWrapper& st, fb::IMessageMetadata* described, unsigned i,
          const Decimal& d) {
    const int scale = described->getScale(&st, i);
    if (exact_numeric(described->getType(&st, i)) && scale < 0) return -scale;
    const std::string t = common::decimal_text(d);
    const size_t dot = t.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
}

ISC_INT64 escalado(const Decimal& d, int places) {
    std::string digits = common::decimal_text(d, places);
    std::erase(digits, '.');
    ISC_INT64 n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::runtime_error(fmt::format("valor {} fora do alcance de um NUMERIC do Firebird",
                                             common::decimal_text(d)));
    }
    return n;
}

ISC_DATE data_fb(fb::IUtil* util, const Date& d) {
    if (!common::valid_date(d.year, d.month, d.day) || d.year < 1 || d.year > 9999) {
        throw std::runtime_error(
            fmt::format("data inválida: {:04}-{:02}-{:02}", d.year, d.month, d.day));
    }
    return util->encodeDate(static_cast<unsigned>(d.year), static_cast<unsigned>(d.month),
                            static_cast<unsigned>(d.day));
}

ISC_TIMESTAMP momento_fb(fb::IUtil* util, const DateTime& t) {
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
        t.second > 59 || t.micro < 0 || t.micro > 999999) {
        throw std::runtime_error(fmt::format("hora inválida: {:02}:{:02}:{:02}.{:06}", t.hour,
                                             t.minute, t.second, t.micro));
    }
    return {data_fb(util, t.date),
            util->encodeTime(static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                             static_cast<unsigned>(t.second),
                             static_cast<unsigned>(t.micro) / FRACOES)};
}

// A text blob written in full, WIN1252 turned into the blob's own character set.
ISC_QUAD blob_novo(fb::ThrowStatusWrapper& st, fb::IAttachment* att, fb::ITransaction* tra,
                   unsigned charset, const std::string& bytes) {
    const unsigned char bpb[] = {isc_bpb_version1,
                                 isc_bpb_source_type,
                                 1,
                                 isc_blob_text,
                                 isc_bpb_source_interp,
                                 1,
                                 WIN1252,
                                 isc_bpb_target_type,
                                 1,
                                 isc_blob_text,
                                 isc_bpb_target_interp,
                                 1,
                                 static_cast<unsigned char>(charset)};
    ISC_QUAD id{};
    Ref<fb::IBlob> blob(att->createBlob(&st, tra, &id, sizeof bpb, bpb));
    constexpr size_t SEGMENTO = 32768;
    for (size_t at = 0; at < bytes.size(); at += SEGMENTO) {
        const size_t n = std::min(SEGMENTO, bytes.size() - at);
        blob->putSegment(&st, static_cast<unsigned>(n), bytes.data() + at);
    }
    blob->close(&st);
    (void)blob.release();
    return id;
}

void tipo(fb::ThrowStatusWrapper& st, fb::IMetadataBuilder* b, unsigned i, unsigned type,
          unsigned length, int scale = 0) {
    b->setType(&st, i, type);
    b->setSubType(&st, i, 0);
    b->setScale(&st, i, scale);
    b->setLength(&st, i, length);
}

}  // namespace

Mensagem entrada(fb::ThrowStatusWrapper& st, fb::IUtil* util, fb::IAttachment* att,
                 fb::ITransaction* tra, fb::IMessageMetadata* described,
                 const std::vector<Value>& params) {
    const unsigned n = described->getCount(&st);
    if (n != params.size()) {
        throw std::runtime_error(
            fmt::format("a instrução tem {} parâmetros e recebeu {}", n, params.size()));
    }
    // Text and decimals are converted before the layout, which depends on their sizes.
    std::vector<std::string> textos(n);
    std::vector<int> escalas(n);
    std::vector<std::optional<ISC_QUAD>> blobs(n);
    Ref<fb::IMetadataBuilder> b(described->getBuilder(&st));
    for (unsigned i = 0; i < n; ++i) {
        const Value& v = params[i];
        const auto* s = std::get_if<std::string>(&v);
        if (s && described->getType(&st, i) == SQL_BLOB) {
            blobs[i] =
                blob_novo(st, att, tra, described->getCharSet(&st, i), common::utf8_to_win1252(*s));
        } else if (s) {
            textos[i] = common::utf8_to_win1252(*s);
            if (textos[i].size() > MAX_VARCHAR) {
                throw std::runtime_error(
                    fmt::format("texto de {} bytes no parâmetro {}: o máximo é {}",
                                textos[i].size(), i + 1, MAX_VARCHAR));
            }
            tipo(st, b.get(), i, SQL_VARYING,
                 static_cast<unsigned>(std::max<size_t>(textos[i].size(), 1)));
            b->setCharSet(&st, i, WIN1252);
        } else if (std::holds_alternative<std::int64_t>(v)) {
            tipo(st, b.get(), i, SQL_INT64, sizeof(ISC_INT64));
        } else if (const auto* d = std::get_if<Decimal>(&v)) {
            escalas[i] = casas(st, described, i, *d);
            tipo(st, b.get(), i, SQL_INT64, sizeof(ISC_INT64), -escalas[i]);
        } else if (std::holds_alternative<Date>(v)) {
            tipo(st, b.get(), i, SQL_TYPE_DATE, sizeof(ISC_DATE));
        } else if (std::holds_alternative<DateTime>(v)) {
            tipo(st, b.get(), i, SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
        }
    }
    Mensagem m{Ref<fb::IMessageMetadata>(b->getMetadata(&st)), {}};
    m.buf.assign(m.meta->getMessageLength(&st), 0);
    for (unsigned i = 0; i < n; ++i) {
        const Value& v = params[i];
        const unsigned at = m.meta->getOffset(&st, i);
        put<ISC_SHORT>(m.buf, m.meta->getNullOffset(&st, i), is_null(v) ? -1 : 0);
        if (blobs[i]) {
            put(m.buf, at, *blobs[i]);
        } else if (std::holds_alternative<std::string>(v)) {
            put(m.buf, at, static_cast<ISC_USHORT>(textos[i].size()));
            std::memcpy(m.buf.data() + at + sizeof(ISC_USHORT), textos[i].data(), textos[i].size());
        } else if (const auto* k = std::get_if<std::int64_t>(&v)) {
            put(m.buf, at, static_cast<ISC_INT64>(*k));
        } else if (const auto* d = std::get_if<Decimal>(&v)) {
            put(m.buf, at, escalado(*d, escalas[i]));
        } else if (const auto* dia = std::get_if<Date>(&v)) {
            put(m.buf, at, data_fb(util, *dia));
        } else if (const auto* t = std::get_if<DateTime>(&v)) {
            put(m.buf, at, momento_fb(util, *t));
        }
    }
    return m;
}

Ref<fb::IMessageMetadata> campos(fb::ThrowStatusWrapper& st, fb::IMaster* m, unsigned n,
                                 unsigned type, unsigned length) {
    const Ref<fb::IMetadataBuilder> b(m->getMetadataBuilder(&st, n));
    for (unsigned i = 0; i < n; ++i) {
        tipo(st, b.get(), i, type, length);
        if (type == SQL_VARYING) b->setCharSet(&st, i, WIN1252);
    }
    return Ref<fb::IMessageMetadata>(b->getMetadata(&st));
}

Mensagem saida(fb::ThrowStatusWrapper& st, Ref<fb::IMessageMetadata> described) {
    Mensagem m{std::move(described), {}};
    m.buf.assign(m.meta->getMessageLength(&st), 0);
    return m;
}

namespace {

// The exact value of a scaled integer, through its digits.
Decimal de_escala(ISC_INT64 n, int scale) {
    std::string t = std::to_string(n);
    if (scale > 0) return Decimal(t + std::string(static_cast<size_t>(scale), '0'));
    const bool neg = t[0] == '-';
    if (neg) t.erase(0, 1);
    const auto places = static_cast<size_t>(-scale);
    if (t.size() <= places) t.insert(0, places + 1 - t.size(), '0');
    t.insert(t.size() - places, ".");
    return Decimal((neg ? "-" : "") + t);
}

// Binary floating point through its shortest text, as a person reads it.
template <class F>
Decimal de_flutuante(F f) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    const auto d =
        ec == std::errc() ? common::parse_decimal(std::string_view(buf, end)) : std::nullopt;
    if (!d) throw std::runtime_error(fmt::format("número {} sem valor decimal", f));
    return *d;
}

std::string blob_texto(fb::ThrowStatusWrapper& st, fb::IAttachment* att, fb::ITransaction* tra,
                       ISC_QUAD id) {
    Ref<fb::IBlob> blob(att->openBlob(&st, tra, &id, 0, nullptr));
    std::string bytes;
    char chunk[16384];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
        if (r != fb::IStatus::RESULT_OK && r != fb::IStatus::RESULT_SEGMENT) break;
        bytes.append(chunk, got);
    }
    blob->close(&st);
    (void)blob.release();
    return common::win1252_to_utf8(bytes);
}

Value coluna(fb::ThrowStatusWrapper& st, fb::IUtil* util, fb::IAttachment* att,
             fb::ITransaction* tra, fb::IMessageMetadata* meta, unsigned i,
             const unsigned char* p) {
    const unsigned type = meta->getType(&st, i);
    switch (type) {
        case SQL_TEXT: {
            // CHAR comes padded with blanks to its full length.
            std::string_view s(reinterpret_cast<const char*>(p), meta->getLength(&st, i));
            const size_t last = s.find_last_not_of(' ');
            return common::win1252_to_utf8(s.substr(0, last == s.npos ? 0 : last + 1));
        }
        case SQL_VARYING:
            return common::win1252_to_utf8(std::string_view(
                reinterpret_cast<const char*>(p) + sizeof(ISC_USHORT), get<ISC_USHORT>(p)));
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const ISC_INT64 n = type == SQL_SHORT  ? get<ISC_SHORT>(p)
                                : type == SQL_LONG ? get<ISC_LONG>(p)
                                                   : get<ISC_INT64>(p);
            const int scale = meta->getScale(&st, i);
            if (scale == 0) return static_cast<std::int64_t>(n);
            return de_escala(n, scale);
        }
        case SQL_FLOAT:
            return de_flutuante(get<float>(p));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return de_flutuante(get<double>(p));
        case SQL_TYPE_DATE: {
            unsigned y = 0, m = 0, d = 0;
            util->decodeDate(get<ISC_DATE>(p), &y, &m, &d);
            return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
        }
        case SQL_TIMESTAMP: {
            const auto ts = get<ISC_TIMESTAMP>(p);
            unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, frac = 0;
            util->decodeDate(ts.timestamp_date, &y, &mo, &d);
            util->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
            return DateTime{{static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)},
                            static_cast<int>(h),
                            static_cast<int>(mi),
                            static_cast<int>(s),
                            static_cast<int>(frac * FRACOES)};
        }
        case SQL_BLOB:
            if (meta->getSubType(&st, i) == isc_blob_text) {
                return blob_texto(st, att, tra, get<ISC_QUAD>(p));
            }
            break;
        default:
            break;
    }
    throw std::runtime_error(
        fmt::format("a coluna {} tem um tipo não suportado ({})", meta->getAlias(&st, i), type));
}

}  // namespace

Row linha(fb::ThrowStatusWrapper& st, fb::IUtil* util, fb::IAttachment* att, fb::ITransaction* tra,
          const Mensagem& m) {
    const unsigned n = m.meta->getCount(&st);
    Row row;
    row.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        if (get<ISC_SHORT>(m.buf.data() + m.meta->getNullOffset(&st, i))) {
            row.emplace_back();
        } else {
            row.push_back(coluna(st, util, att, tra, m.meta.get(), i,
                                 m.buf.data() + m.meta->getOffset(&st, i)));
        }
    }
    return row;
}

}  // namespace tervane::erp::detail
