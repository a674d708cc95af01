/*
 * Runs isLocalAddress over a table of URLs and compares each answer with the expected one. The
 * table goes by what is written in the URL, and many entries come in pairs that lie on either side
 * of a limit.
 */
#include "platform/LocalAddress.h"

#include <gtest/gtest.h>

namespace corbelia {
namespace {

// The URL as text, and whether it is expected to count as local.
struct AddressCase {
    const char* url;
    bool local;
};

// Names, literals of both families, the short IPv4 forms inet_aton reads, and
// IPv6 addresses that carry an IPv4 address inside.
TEST(LocalAddress, JudgesTheHostAsWritten)
{
    const AddressCase cases[] = {
        {"http://LOCALHOST./", true},
        {"http://printer.local/", true},
        {"http://printer.local:8080/x", true},
        {"http://app.localhost/", true},
        {"http://[::1]/", true},
        {"http://[::]/", true},
        {"http://[fe80::1]/", true},
        {"http://[fd12::1]/", true},
        {"http://[ff02::1]/", true},
        {"http://[fec0::1]/", true},
        {"http://[2001:db8::1]/", false},
        {"http://[::ffff:192.168.0.4]/", true},
        {"http://[::ffff:192.0.2.1]/", false},
        {"http://[2002:c0a8:0001::1]/", true},  // 6to4 of 192.168.0.1
        {"http://[2002:c000:0201::1]/", false}, // 6to4 of 192.0.2.1
        {"http://[64:ff9b::10.0.0.1]/", true},
        {"http://[64:ff9b::192.0.2.1]/", false},
        {"http://10.1.2.3/", true},
        {"http://127.1/", true},
        {"http://2130706433/", true},
        {"http://169.254.1.1/", true},
        {"http://172.31.0.1/", true},
        {"http://100.64.0.1/", true},
        {"http://224.0.0.1/", true},
        {"http://0.0.0.0/", true},
        {"http://172.32.0.1/", false},
        {"http://100.128.0.1/", false},
        {"http://192.0.2.1/", false},
        {"http://router/", true},
        {"http://example.com/", false},
        {"http://www.example.co.uk./page", false},
        {"http://1.2.3.456/", true},
        {"http://example.0x1f/", true},
        {"http://example.0xzz/", false},
        {"http://example.0x/", true},
        {"file:///etc/passwd", true},
        {"mailto:someone@example.com", true},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isLocalAddress(QUrl(QString::fromUtf8(c.url))), c.local);
    }
}

} // namespace
} // namespace corbelia
