/*
 * Checks which URLs and addresses count as public, and which steps mayFollow() allows from a
 * starting page. Both tests are tables of plain calls, with no connections and no state shared
 * between rows.
 */
#include "websites/PublicAddress.h"

#include <gtest/gtest.h>

using namespace corbelia;

TEST(PublicAddress, OnlyThePublicInternetIsPublic)
{
    struct Case {
        const char* url;
        bool isPublic;
    };
    const Case cases[] = {
        {"https://example.com/", true},
        {"https://example.com./", true},
        {"http://localhost/", false},
        {"http://LOCALHOST./", false},
        {"http://app.localhost/", false},
        {"http://printer.local/", false},
        {"http://intranet/", false},
        {"http://127.0.0.1/", false},
        {"http://127.1/", false},
        {"http://2130706433/", false},
        {"http://0x7f000001/", false},
        {"http://10.0.0.1/", false},
        {"http://192.168.1.1/", false},
        {"http://172.16.0.1/", false},
        {"http://172.32.0.1/", true},
        {"http://169.254.1.1/", false},
        {"http://100.64.0.1/", false},
        {"http://100.128.0.1/", true},
        {"http://0.0.0.0/", false},
        {"http://224.0.0.1/", false},
        {"http://8.8.8.8/", true},
        {"http://[::1]/", false},
        {"http://[fd00::1]/", false},
        {"http://[fe80::1]/", false},
        {"http://[ff02::1]/", false},
        {"http://[::ffff:192.168.0.1]/", false},
        {"http://[::ffff:8.8.8.8]/", true},
        {"http://[2001:db8::1]/", true},
        {"http://1.2.3.999/", false},
        {"http://host.0x1f/", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isPublicAddress(QUrl(QString::fromLatin1(c.url))), c.isPublic);
    }
    EXPECT_FALSE(isPublicIP(QHostAddress(QStringLiteral("127.0.0.2"))));
    EXPECT_FALSE(isPublicIP(QHostAddress(QStringLiteral("::ffff:10.1.2.3"))));
    EXPECT_TRUE(isPublicIP(QHostAddress(QStringLiteral("93.184.216.34"))));
}

TEST(PublicAddress, ATypedLocalAddressMayLeadOnlyToItsOwnHostAndPort)
{
    const QUrl typed(QStringLiteral("http://192.168.1.1:8080/"));
    struct Case {
        const char* next;
        bool typedAsked;
        bool allowed;
    };
    // The allowance covers the exact host and port: another port on the same host is refused. With
    // typedAsked false it disappears, and only public targets remain.
    const Case cases[] = {
        {"http://192.168.1.1:8080/login", true, true},
        {"http://192.168.1.1:9090/", true, false},
        {"http://192.168.1.2:8080/", true, false},
        {"http://127.0.0.1:8080/", true, false},
        {"https://example.com/", true, true},
        {"http://192.168.1.1:8080/login", false, false},
        {"https://example.com/", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        EXPECT_EQ(mayFollow(typed, c.typedAsked, QUrl(QString::fromLatin1(c.next))), c.allowed);
    }
    // From a public page nothing local is followed.
    EXPECT_FALSE(mayFollow(QUrl(QStringLiteral("https://example.com/")), true, QUrl(QStringLiteral("http://10.0.0.1/"))));
}
