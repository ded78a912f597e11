/*
 * Parses --answer and --delay rules into two maps keyed by the rule's key text, then picks the
 * rule for a call by trying its most specific key first. A key is a positive call number, one of
 * three method names, or such a method with a positive ordinal after '#'. answerTo and delayOf
 * share one lookup and fall back to accept and to zero.
 */
#include "script.h"

#include <charconv>

#include "platform/linux/dde_bus.h"

namespace orvo::scripted_sheet {

namespace {

bool isMethod(const std::string& name) {
    // Only these names are methods, with exact case, so "poke" or any other method is refused as a
    // key.
    return name == "Initiate" || name == "Poke" || name == "Execute";
}

std::optional<int> numberIn(const std::string& text) {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Trailing text such as "12ms" and negative numbers are refused; 0 passes here.
    if (error != std::errc() || stop != end || number < 0) return std::nullopt;
    return number;
}

bool isKey(const std::string& key) {
    const std::size_t hash = key.find('#');
    // value_or(0) > 0 makes unreadable text and zero fail alike, so "0" and "Poke#0" are not keys.
    if (hash == std::string::npos) return isMethod(key) || numberIn(key).value_or(0) > 0;
    return isMethod(key.substr(0, hash)) && numberIn(key.substr(hash + 1)).value_or(0) > 0;
}

// The rule for that call of the method, else for that call, else for the method.
template <typename Value>
std::optional<Value> mostPrecise(const std::map<std::string, Value>& rules,
                                 const std::string& method, int number, int numberOfMethod) {
    // Tries "Poke#3", then "7", then "Poke". With rules Poke=busy and 7=refuse, a 7th call that is
    // the 3rd poke gets refuse, unless a Poke#3 rule exists.
    for (const std::string& key :
         {method + "#" + std::to_string(numberOfMethod), std::to_string(number), method}) {
        if (const auto rule = rules.find(key); rule != rules.end()) return rule->second;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Answer> answerNamed(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text == "accept") return Answer{Answer::Kind::Accept, {}};
    if (text == "refuse") return Answer{Answer::Kind::Refuse, {}};
    if (text == "never") return Answer{Answer::Kind::Never, {}};
    if (text == "busy") return Answer{Answer::Kind::Error, platform::linux::dde_bus::text::kBusy};
    if (text == "closed")
        return Answer{Answer::Kind::Error, platform::linux::dde_bus::text::kNoConversation};
    // Any other word becomes an error name rather than being refused: "AccessDenied" gives
    // org.freedesktop.DBus.Error.AccessDenied, and a misspelt "acept" does the same.
    if (text.find('.') != std::string::npos) return Answer{Answer::Kind::Error, text};
    return Answer{Answer::Kind::Error, "org.freedesktop.DBus.Error." + text};
}

bool Script::addAnswer(const std::string& rule) {
    const std::size_t equals = rule.find('=');
    if (equals == std::string::npos || !isKey(rule.substr(0, equals))) return false;
    const std::optional<Answer> answer = answerNamed(rule.substr(equals + 1));
    if (!answer) return false;
    // The key is stored as written, so a later rule with the same key replaces the earlier one.
    answers_[rule.substr(0, equals)] = *answer;
    return true;
}

bool Script::addDelay(const std::string& rule) {
    const std::size_t equals = rule.find('=');
    if (equals == std::string::npos || !isKey(rule.substr(0, equals))) return false;
    // Negative delays are refused, while 0 is allowed.
    const std::optional<int> ms = numberIn(rule.substr(equals + 1));
    if (!ms) return false;
    delays_[rule.substr(0, equals)] = std::chrono::milliseconds(*ms);
    return true;
}

Answer Script::answerTo(const std::string& method, int number, int numberOfMethod) const {
    return mostPrecise(answers_, method, number, numberOfMethod).value_or(Answer{});
}

std::chrono::milliseconds Script::delayOf(const std::string& method, int number,
                                          int numberOfMethod) const {
    return mostPrecise(delays_, method, number, numberOfMethod)
        .value_or(std::chrono::milliseconds(0));
}

std::string answerText(const Answer& answer) {
    switch (answer.kind) {
        case Answer::Kind::Accept:
            return "accept";
        case Answer::Kind::Refuse:
            return "refuse";
        case Answer::Kind::Never:
            return "never";
        case Answer::Kind::Error:
            break;
    }
    // Error answers print as their full error name, the same text that a dotted --answer takes.
    return answer.error;
}

}  // namespace orvo::scripted_sheet
