#include "cli/tls_options.h"

#include "cli/environment.h"
#include "exchange/transport/key_pins.h"

namespace ioswitch {

namespace {

Text set_without_tls(TextView variable) {
  return Text(variable) +
         u" ist gesetzt, aber IOSWITCH_TLS nicht \"on\": Es wird nichts unverschl\u00FCsselt gesendet.";
}

}  // namespace

TlsOptions read_tls_options(const EnvironmentLookup& lookup) {
  TlsOptions tls;
  const std::optional<Text> switch_value = lookup(kTlsVariable);
  if (const std::optional<Text> setting = setting_value(switch_value)) {
    if (*setting == u"on") {
      tls.on = true;
    } else if (*setting != u"off") {
      tls.refusal = invalid_value_line(kTlsVariable, *switch_value, u"\"on\" oder \"off\"");
      return tls;
    }
  }
  const std::optional<Text> pin_value = lookup(kTlsPinVariable);
  const std::optional<Text> pin_setting = setting_value(pin_value);
  // Pins are parsed whether TLS is on or off, so a malformed pin stops the run either way.
  if (pin_setting) {
    std::optional<std::vector<KeyPin>> pins = parse_pins(*pin_setting);
    if (!pins) {
      tls.refusal = invalid_value_line(kTlsPinVariable, *pin_value,
                                       u"sha256// und 44 Zeichen Base64, mehrere durch \";\" getrennt");
      return tls;
    }
    tls.pins = std::move(*pins);
  }
  tls.ca_file = setting_value(lookup(kTlsCaFileVariable)).value_or(Text());
  if (!tls.on && !tls.ca_file.empty()) tls.refusal = set_without_tls(kTlsCaFileVariable);
  // With TLS off and both variables set, this message replaces the one about the CA file.
  if (!tls.on && pin_setting) tls.refusal = set_without_tls(kTlsPinVariable);
  return tls;
}

}  // namespace ioswitch
