// Fuzz target: the broker's URL as an operator types it into the station
// window or gives it to `korvelt test --mqtt`. Whatever the bytes: it is
// read or refused, never both; what is read has a host and a port; the
// URL shown in messages does not depend on the password; and a URL read
// whose user needs no escaping reads back from what is shown as the same
// broker and user.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "publish/BrokerUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const publish::ParsedUrl parsed = publish::ParseBrokerUrl(text);
  FUZZ_REQUIRE(parsed.url.has_value() == parsed.refusal.empty());
  if (!parsed.url) return 0;
  const publish::BrokerUrl& url = *parsed.url;
  FUZZ_REQUIRE(!url.host.empty() && url.port != 0);
  FUZZ_REQUIRE(!url.user.empty() || url.password.empty());

  publish::BrokerUrl other = url;
  other.password = url.password.empty() ? "x" : "";
  FUZZ_REQUIRE(other.Shown() == url.Shown());

  if (url.user.find_first_of("%:@") == std::string::npos) {
    const publish::ParsedUrl again = publish::ParseBrokerUrl(url.Shown());
    FUZZ_REQUIRE(again.url.has_value());
    FUZZ_REQUIRE(again.url->tls == url.tls && again.url->user == url.user && again.url->host == url.host &&
                 again.url->port == url.port && again.url->password.empty());
  }
  return 0;
}
