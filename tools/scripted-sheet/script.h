#pragma once
// What the scripted sheet answers to each call, and how long it works on it: a rule per call
// number, per method, or per call number of one method.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvo::scripted_sheet {

// An answer: "accept", "busy" (org.orvo.dde.Error.Busy), "refuse" (NoConversation for an
// Initiate, NotProcessed otherwise: the sheet's own refusal), "closed" (NoConversation for
// any call: the workbook of the topic is not open), "never" (no answer at all), or an
// error name: a
// D-Bus error's short name (UnknownObject, UnknownMethod, AccessDenied, ...) stands for
// org.freedesktop.DBus.Error.<name>; a name with a dot is sent as it is.
struct Answer {
    enum class Kind { Accept, Refuse, Never, Error };
    Kind kind = Kind::Accept;
    std::string error;  // Kind::Error: the full error name
};

// The answer as the script and the log write it: "accept", "refuse", "never" or the error.
std::string answerText(const Answer& answer);

class Script {
  public:
    // Reads one rule "KEY=ANSWER", KEY being a call number counted from 1 over every
    // call ("7"), a method ("Poke") or the nth call of a method ("Poke#3"); false when
    // the rule cannot be read.
    bool addAnswer(const std::string& rule);
    // Reads "KEY=MILLISECONDS", KEY as for an answer: how long the sheet works on such a
    // call before its answer leaves; false when the rule cannot be read.
    bool addDelay(const std::string& rule);

    // The answer to call `number` (from 1) overall, the `numberOfMethod`th of `method`:
    // the rule for that call of the method, else for that call, else for the method,
    // else accept.
    Answer answerTo(const std::string& method, int number, int numberOfMethod) const;
    // The delay of that call, chosen as its answer is; 0 without a rule.
    std::chrono::milliseconds delayOf(const std::string& method, int number,
                                      int numberOfMethod) const;

  private:
    std::map<std::string, Answer> answers_;                    // by "7", "Poke" or "Poke#3"
    std::map<std::string, std::chrono::milliseconds> delays_;  // keyed as the answers
};

// Reads an answer's text; nullopt when it is empty.
std::optional<Answer> answerNamed(const std::string& text);

}  // namespace orvo::scripted_sheet
