/*
 * Keeps the notation option group and the two words of "Other" in step. Clicking any option but
 * Other empties both words, and clicking Other asks for them only while either one is empty. The
 * button asks for both words outright. Asking selects Other, shows one input box per word with the
 * current word as its default, then saves the settings once both are set.
 */
#include "excel/language_choice.h"

#include "excel/notation.h"

namespace orvo::excel {

LanguageChoice::LanguageChoice(F_MAIN& form, platform::WindowServices& window,
                               std::function<void()> saveSettings)
    : form_(form), window_(window), saveSettings_(std::move(saveSettings)) {
    form.SW_LANGUE.onClick.connect([this](int index) { optionClicked(index); });
    form.B_SELECT_LANGUAGE_OTHER.onClick.connect([this] { askForWords(); });
}

void LanguageChoice::optionClicked(int index) {
    Label& columnWord = form_.AFF_LANGUAGE_Other_Col;
    Label& rowWord = form_.AFF_LANGUAGE_Other_Row;
    if (index == language::kOther) {
        if (columnWord.caption().empty() || rowWord.caption().empty()) askForWords();
        return;
    }
    columnWord.setCaption("");
    rowWord.setCaption("");
}

void LanguageChoice::askForWords() {
    // Selecting "Other" runs its click at once, which may ask for the words itself first.
    form_.SW_LANGUE.select(language::kOther);
    form_.AFF_LANGUAGE_Other_Col.setCaption(ask("COLUMN", form_.AFF_LANGUAGE_Other_Col.caption()));
    form_.AFF_LANGUAGE_Other_Row.setCaption(ask("ROW", form_.AFF_LANGUAGE_Other_Row.caption()));
    if (saveSettings_) saveSettings_();
}

// A cancelled box gives an empty word, which replaces the current one and so leaves an empty
// letter in the Other notation.
std::string LanguageChoice::ask(const char* word, const std::string& current) {
    const std::string name(word);
    return window_
        .inputBox("Translate the word " + name + " in your language", "Translate the word " + name,
                  current)
        .value_or("");
}

}  // namespace orvo::excel
