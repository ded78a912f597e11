#pragma once
// The language of Excel's cell notation: the option group SW_LANGUE and the user's words
// for COLUMN and ROW that make the "Other" notation.

#include <functional>
#include <string>

#include "core/f_main.h"
#include "platform/window_services.h"

namespace orvo::excel {

class LanguageChoice {
  public:
    LanguageChoice(F_MAIN& form, platform::WindowServices& window,
                   std::function<void()> saveSettings);
    LanguageChoice(const LanguageChoice&) = delete;
    LanguageChoice& operator=(const LanguageChoice&) = delete;

  private:
    void optionClicked(int index);
    // Selects "Other", asks for both words and saves the settings.
    void askForWords();
    std::string ask(const char* word, const std::string& current);

    F_MAIN& form_;
    platform::WindowServices& window_;
    std::function<void()> saveSettings_;
};

}  // namespace orvo::excel
