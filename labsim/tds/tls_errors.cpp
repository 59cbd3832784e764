/*
 * Drains OpenSSL's error queue into one line, so earlier errors do not carry into a later message.
 */
#include "tds/tls_errors.h"

#include <openssl/err.h>

namespace labsim::tds {

std::string takeOpenSslErrors(const char* fallback)
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        const char* reason = ERR_reason_error_string(code);
        char fallbackText[256];
        if (!reason) {
            // A code without a reason string is written out in OpenSSL's generic form instead.
            ERR_error_string_n(code, fallbackText, sizeof fallbackText);
            reason = fallbackText;
        }
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    return text.empty() ? std::string(fallback) : text;
}

} // namespace labsim::tds
