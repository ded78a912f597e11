// The layout of the native window: one child window per entry of the window's table
// (platform/window_layout.h), made by the factory of its kind. The binding of the controls
// to the model lives in main_window.cpp, their window procedures in view_windows.cpp.

#include <cstring>

#include "platform/win32/main_window.h"
#include "platform/win32/resource_ids.h"

namespace orvo::platform::win32 {

namespace {

// The icon resource of each picture the table names.
int iconResource(const char* name) {
    struct Icon {
        const char* name;
        int resource;
    };
    static constexpr Icon kIcons[] = {
        {"lock", IDI_ORVO_LOCK},
        {"question", IDI_ORVO_QUESTION},
        {"minimize_tray", IDI_ORVO_MINIMIZE_TRAY},
        {"save", IDI_ORVO_SAVE},
        {"open_folder", IDI_ORVO_OPEN_FOLDER},
        {"play", IDI_ORVO_PLAY},
        {"support", IDI_ORVO_SUPPORT},
        {"manual", IDI_ORVO_MANUAL},
        {"error", IDI_ORVO_ERROR},
        {"no_data", IDI_ORVO_NO_DATA},
    };
    for (const Icon& icon : kIcons) {
        if (name != nullptr && std::strcmp(icon.name, name) == 0) return icon.resource;
    }
    return 0;
}

}  // namespace

using layout::Kind;

void MainWindow::buildWindow() {
    areas_[layout::Area::Window] = window_;
    for (const layout::Entry& entry : layout::kWindow) {
        const HWND made = make(entry, areas_.at(entry.parent));
        if (entry.opens != layout::Area::None) areas_[entry.opens] = made;
    }
    settings_ = areas_.at(layout::Area::Settings);
}

HWND MainWindow::area(layout::Area area) const {
    const auto found = areas_.find(area);
    return found == areas_.end() ? nullptr : found->second;
}

// The window of one entry, at its place in `parent`.
HWND MainWindow::make(const layout::Entry& entry, HWND parent) {
    const int icon = iconResource(entry.text);
    const Place at = entry.place;
    switch (entry.kind) {
        case Kind::Text:
            return fixedText(entry.text, parent, at);
        case Kind::BoldText:
            return fixedText(entry.text, parent, at, true);
        case Kind::FixedPicture:
            return fixedPicture(icon, parent, at);
        case Kind::Separator:
            return separator(parent, at);
        case Kind::Panel:
            return container(nullptr, "", parent, at);
        case Kind::TextBox:
            return textBox(shown<TextBox>(entry), parent, at);
        case Kind::Label:
            return label(shown<Label>(entry), parent, at);
        case Kind::ElidedLabel:
            return label(shown<Label>(entry), parent, at,
                         SS_CENTER | SS_CENTERIMAGE | SS_ENDELLIPSIS);
        case Kind::StatusWord:
            return statusWord(shown<Label>(entry), parent, at);
        case Kind::Note:
            return note(shown<Label>(entry), parent, at);
        case Kind::Button:
            return button(shown<Button>(entry), parent, at);
        case Kind::PictureButton:
        case Kind::LargePictureButton:
            return pictureButton(shown<Button>(entry), icon, parent, at);
        case Kind::CheckBox:
            return checkBox(shown<CheckBox>(entry), parent, at);
        case Kind::OptionGroup:
            return optionGroup(shown<OptionGroup>(entry), parent, at);
        case Kind::Frame:
            return frame(shown<Frame>(entry), parent, at);
        case Kind::Picture:
            return picture(shown<Picture>(entry), icon, parent, at);
        case Kind::PointingPicture:
            return picture(shown<Picture>(entry), icon, parent, at, true);
        case Kind::Link:
            return link(shown<UrlLink>(entry), parent, at);
        case Kind::PasswordHint:
            return passwordHint(shown<Picture>(entry));
        case Kind::TrayHook:
            // The notification icon's messages arrive here as mouse moves.
            return picture(shown<Picture>(entry), 0, parent, at);
    }
    return nullptr;
}

}  // namespace orvo::platform::win32
