/*
 * Checks how a host setting becomes an origin with a scheme, and how the CA file setting becomes a
 * path.
 */
#include "settings/service_hosts.h"

#include <gtest/gtest.h>

#include "support/print_qt.h"

// A bare host setting (every file written before HTTPS) stays plain HTTP.
TEST(ServiceHosts, SchemeAndAuthorityOfASetting) {
  // Outer spaces and closing slashes go and the scheme is lowered, while {server} and {carrier}
  // pass through. The last row begins with "https" but has no "://", so it is a bare host.
  const struct {
    const char* setting;
    const char* origin;
    bool plain;
  } cases[] = {
      {"vondrix.example", "http://vondrix.example", true},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", true},
      {"http://vondrix.example/", "http://vondrix.example", true},
      {"https://vondrix.example", "https://vondrix.example", false},
      {" HTTPS://up{server}{carrier}.vondrix.example:8443// ",
       "https://up{server}{carrier}.vondrix.example:8443", false},
      {"httpsvondrix.example", "http://httpsvondrix.example", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service_origin(c.setting), c.origin) << c.setting;
    EXPECT_EQ(service_is_plain_http(c.setting), c.plain) << c.setting;
  }
}

TEST(ServiceHosts, CaFileRelativeToTheProgramFolder) {
  // Empty stays empty instead of naming the program folder itself.
  EXPECT_EQ(ca_file_path("", "/app/"), "");
  EXPECT_EQ(ca_file_path("ca.pem", "/app/"), "/app/ca.pem");
  EXPECT_EQ(ca_file_path("/etc/own/ca.pem", "/app/"), "/etc/own/ca.pem");
}
