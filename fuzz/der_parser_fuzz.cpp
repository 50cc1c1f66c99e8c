// Feeds arbitrary octets to the DER reader, the certificate reader and the CAdES-BES reader.
// Only DerFormatError may come out of them; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include "core/crypto/der.h"
#include "core/crypto/x509.h"
#include "domain/services/cades_bes.h"

#include <cstddef>
#include <cstdint>

namespace {

// Walks the tree the way callers do, one level at a time; nesting beyond the bound is left
// unvisited, so hostile depth cannot exhaust the stack.
constexpr int kMaxDepth = 32;

void walk(const ravlo::DerNode &node, int depth)
{
    (void)node.toString();
    (void)node.encoded();
    try {
        switch (node.tag()) {
        case 0x02:
            (void)node.integer().toString();
            break;
        case 0x03:
            (void)node.bitStringBytes();
            break;
        case 0x06:
            (void)node.oid();
            break;
        case 0x17:
        case 0x18:
            (void)node.time();
            break;
        case 0x0C:
        case 0x13:
        case 0x14:
        case 0x16:
        case 0x1E:
            (void)node.string();
            break;
        default:
            break;
        }
    } catch (const ravlo::DerFormatError &) {
    }
    if (!node.isConstructed() || depth >= kMaxDepth)
        return;
    try {
        for (const auto &child : node.children())
            walk(child, depth + 1);
    } catch (const ravlo::DerFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        walk(ravlo::DerNode::parse(bytes), 0);
    } catch (const ravlo::DerFormatError &) {
    }
    try {
        const auto certificate = ravlo::X509Certificate::parse(bytes);
        (void)certificate.subject().display();
        (void)certificate.subject().taxRegistrationNumber();
        (void)certificate.serialHex();
    } catch (const ravlo::DerFormatError &) {
    }
    try {
        const auto info = ravlo::CadesBesInfo::parse(bytes);
        (void)info.verify(bytes);
    } catch (const ravlo::DerFormatError &) {
    }
    return 0;
}
