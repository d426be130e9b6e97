#include "zell_http_cookie.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "skiff_log_capture.h"
#include "zell_http_data_processor.h"
#include "zell_http_processor_recorder.h"

TEST(zell_http_cookie, setters_refuse_texts_that_do_not_fit)
{
    struct row {
        int (zell_http_cookie::*set)(const char *);
        int capacity;
        const char *name;
    };
    const row rows[] = {
        { &zell_http_cookie::set_key, ZELL_HTTP_COOKIE_KEY_CAPACITY, "set_key" },
        { &zell_http_cookie::set_domain, ZELL_HTTP_COOKIE_DOMAIN_CAPACITY, "set_domain" },
        { &zell_http_cookie::set_value, ZELL_HTTP_COOKIE_VALUE_CAPACITY, "set_value" },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_http_cookie cookie;
        std::string fits(r.capacity - 1, 'f');
        std::string too_long(r.capacity, 'x');
        EXPECT_EQ(1, (cookie.*r.set)(fits.c_str())) << r.name;
        EXPECT_EQ(0, (cookie.*r.set)(too_long.c_str())) << r.name;
        EXPECT_TRUE(log.contains(std::string("Error in zell_http_cookie::") + r.name + "() - incoming string '" +
                                 too_long + "' too long."));
        EXPECT_EQ(1, (cookie.*r.set)(nullptr)) << r.name;
    }
    skiff_log_capture log(0);
    zell_http_cookie cookie;
    cookie.set_key("kept");
    cookie.set_key(std::string(64, 'k').c_str());
    EXPECT_STREQ("kept", cookie.key) << "a refused setter leaves the field alone";
}

TEST(zell_http_cookie, cookie_header_pairs)
{
    struct row {
        const char *prefix;
        const char *header;
        int count;
        std::vector<std::pair<const char *, const char *>> cookies;
    };
    const row rows[] = {
        { "", "a=1; b=2", 2, { { "a", "1" }, { "b", "2" } } },
        { "", "a=1;;b=2", 2, { { "a", "1" }, { "b", "2" } } },
        { "app_", "app_id=7; other=1", 1, { { "id", "7" } } },
        { "APP_", "app_id=7", 1, { { "id", "7" } } },
        { "", "x=y=z", 1, { { "x", "y=z" } } },
        { "", "flag", 1, { { "flag", "" } } },
        { "", "", 0, {} },
        { "", " ; ;", 0, {} },
        { "a b", "a=1", 0, {} },
        { "", "a=1; A=2", 2, { { "a", "2" } } },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        ASSERT_EQ(1, processor.set_cookie_prefix(r.prefix));
        EXPECT_EQ(r.count, processor.parse_cookie_header(r.header)) << r.header;
        for (const auto &cookie : r.cookies)
            EXPECT_STREQ(cookie.second, processor.get_received_cookie(cookie.first)) << r.header;
    }
    zell_http_data_processor_oline processor;
    EXPECT_EQ(0, processor.parse_cookie_header(nullptr));
    EXPECT_EQ(nullptr, processor.get_received_cookie("a"));
}

TEST(zell_http_cookie, add_update_expire_and_remove)
{
    skiff_log_capture log(1);
    zell_http_data_processor_oline processor;
    processor.add_cookie_to_send("id", "1", "d", 60, 1);
    processor.add_cookie_to_send("ID", "2", "e", 5, 0);
    ASSERT_NE(nullptr, processor.cookies_to_send);
    EXPECT_EQ(nullptr, processor.cookies_to_send->next) << "the key matched regardless of case";
    EXPECT_STREQ("id", processor.cookies_to_send->key);
    EXPECT_STREQ("2", processor.get_cookie_to_send("Id"));
    EXPECT_STREQ("e", processor.cookies_to_send->domain);

    processor.add_cookie_to_send(std::string(64, 'k').c_str(), "v", "d", 0, 0);
    EXPECT_STREQ("", processor.cookies_to_send->key) << "refused key leaves an empty key";
    EXPECT_STREQ("v", processor.cookies_to_send->value);

    processor.add_received_cookie("a", "1");
    processor.add_received_cookie("b", "2");
    processor.remove_received_cookie("A");
    EXPECT_EQ(nullptr, processor.get_received_cookie("a"));
    EXPECT_STREQ("2", processor.get_received_cookie("b"));
    processor.remove_received_cookie("missing");
    EXPECT_STREQ("2", processor.get_received_cookie("b"));

    EXPECT_EQ(0, processor.set_cookie_prefix(std::string(32, 'p').c_str()));
    EXPECT_TRUE(log.contains("Error in zell_http_cookie::set_cookie_prefix() - incoming string '" + std::string(32, 'p') +
                             "' too long."));
}

TEST(zell_http_cookie, set_cookie_lines_in_messages)
{
    zell_http_data_processor_oline processor;
    processor.add_cookie_to_send("k", "v", "d", 60, 1);
    processor.expire_cookie("gone", "d");
    ASSERT_EQ(1, processor.start_http_GET("h", "/"));
    EXPECT_EQ("GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n"
              "Set-Cookie: gone=; Domain=d; Path=/; Max-Age=0; HttpOnly\r\n"
              "Set-Cookie: k=v; Domain=d; Path=/; Max-Age=60; HttpOnly; Secure\r\n"
              "\r\n",
              zell_http_drain_outgoing(&processor));

    zell_http_data_processor_oline server;
    zell_http_processor_recorder recorder(&server);
    server.set_cookie_prefix("app_");
    server.add_cookie_to_send("s", "", "", -1, 0);
    ASSERT_EQ(1, server.send_response(204, 1, 0, "No Content"));
    EXPECT_EQ("HTTP/1.1 204 No Content\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
              "Set-Cookie: app_s=; Domain=; Path=/; Max-Age=-1; HttpOnly\r\n\r\n",
              zell_http_drain_outgoing(&server));
}
