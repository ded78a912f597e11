#include "libreoffice_calc.h"

#include <algorithm>
#include <atomic>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XEmbeddedScripts.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/ScriptFrameworkErrorException.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/XScriptProviderSupplier.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/unourl.hxx>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <osl/file.hxx>
#include <rtl/malformeduriexception.hxx>
#include <rtl/ustring.hxx>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "core/windows1252.h"
#include "office_pipe.h"
#include "platform/linux/drive_mapping.h"

namespace orvo::calc_bridge {

namespace {

namespace css = com::sun::star;
namespace fs = std::filesystem;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;
using namespace spreadsheet_dde;

OUString fromUtf8(std::string_view text) {
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

// The program's 8-bit texts are Windows-1252.
OUString fromAnsi(std::string_view text) {
    return fromUtf8(utf8FromWindows1252(text));
}

std::string utf8(const OUString& text) {
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

void say(const std::string& text) {
    std::cerr << "orvo-calc-bridge: " << text << std::endl;
}

std::optional<fs::path> localPathOf(const OUString& url) {
    OUString path;
    if (url.isEmpty() ||
        osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None)
        return std::nullopt;
    return fs::path(utf8(path));
}

// A pasted cell: a number where the text is one, a date or a time where the text is
// one, shown in a number format that writes the same text, text otherwise.
struct PastedCell {
    Any value;
    std::optional<std::string> format;
};
PastedCell pastedCell(std::string_view text, sal_Int32 dayZeroShift) {
    double number = 0;
    if (numberIn(text, number)) return {Any(number), std::nullopt};
    const auto moment = momentIn(text);
    if (moment && moment->kind == Moment::Kind::Time) return {Any(moment->value), kTimeFormatCode};
    if (moment) return {Any(moment->value - dayZeroShift), dateFormatCode()};
    return {Any(fromAnsi(text)), std::nullopt};
}

// The workbook's number format of `code` in the system's language, added when missing.
sal_Int32 numberFormat(const Reference<css::util::XNumberFormatsSupplier>& supplier,
                       const std::string& code) {
    const Reference<css::util::XNumberFormats> formats = supplier->getNumberFormats();
    const OUString text = fromAnsi(code);
    const css::lang::Locale system;
    const sal_Int32 key = formats->queryKey(text, system, false);
    return key != -1 ? key : formats->addNew(text, system);
}

// Days from 1899-12-30 to the workbook's day 0, which its settings may move.
sal_Int32 dayZeroShift(const Reference<css::util::XNumberFormatsSupplier>& supplier) {
    css::util::Date dayZero(30, 12, 1899);
    supplier->getNumberFormatSettings()->getPropertyValue("NullDate") >>= dayZero;
    return static_cast<sal_Int32>(spreadsheetDay(dayZero.Year, dayZero.Month, dayZero.Day));
}

// "pipe,name=...;urp;" or "socket,host=...,port=...;urp;" (or with "uno:" in front and an
// object name behind):
// the connection description and the protocol.
std::pair<OUString, OUString> connectionParts(std::string_view connection) {
    if (connection.substr(0, 4) == "uno:") connection.remove_prefix(4);
    const std::size_t semicolon = connection.find(';');
    std::string_view protocol =
        semicolon == std::string_view::npos ? "" : connection.substr(semicolon + 1);
    protocol = protocol.substr(0, protocol.find(';'));
    return {fromUtf8(connection.substr(0, semicolon)),
            fromUtf8(protocol.empty() ? "urp" : protocol)};
}

// Why the bridge must not connect through `description` (of `connection`): a pipe that is
// not the user's own socket (a link or a socket another user put at its name), or none
// there. nullopt for the user's own pipe and for other kinds of connection.
std::optional<std::string> pipeRefusal(const OUString& description, const std::string& connection) {
    OUString name;
    try {
        const cppu::UnoUrlDescriptor descriptor(description);
        if (descriptor.getName() != "pipe") return std::nullopt;
        name = descriptor.getParameter("name");
    } catch (const rtl::MalformedUriException& e) {
        return "the connection cannot be read: " + utf8(e.getMessage());
    }
    const std::optional<fs::path> path = officePipePath(utf8(name));
    if (!path) return "\"" + utf8(name) + "\" names no pipe";
    const PipeCheck check = checkOfficePipe(*path);
    switch (check.verdict) {
        case PipeCheck::Verdict::Own:
            return std::nullopt;
        case PipeCheck::Verdict::Missing:
            return check.why + "; start it with soffice --accept=\"" + connection + "\"";
        case PipeCheck::Verdict::Refused:
            break;
    }
    return "refused: " + check.why;
}

// Notes the end of the connection to LibreOffice as it happens (the office ended or closed
// its pipe), so that a request is not taken for one the office has started.
class ConnectionWatch final : public cppu::WeakImplHelper1<css::lang::XEventListener> {
  public:
    explicit ConnectionWatch(std::shared_ptr<std::atomic<bool>> ended) : ended_(std::move(ended)) {}
    void SAL_CALL disposing(const css::lang::EventObject&) override { *ended_ = true; }

  private:
    std::shared_ptr<std::atomic<bool>> ended_;
};

// The module names of a container's Standard library.
Sequence<OUString> standardModules(const Reference<css::script::XLibraryContainer>& libraries) {
    const OUString standard("Standard");
    if (!libraries.is() || !libraries->hasByName(standard)) return {};
    if (!libraries->isLibraryLoaded(standard)) libraries->loadLibrary(standard);
    Reference<css::container::XNameAccess> modules(libraries->getByName(standard), UNO_QUERY_THROW);
    return modules->getElementNames();
}

}  // namespace

struct LibreOfficeCalc::Uno {
    // A workbook's sheet found for a topic.
    struct Sheet {
        Reference<css::frame::XModel> workbook;
        OUString url;  // of the workbook when it was found
        Reference<css::sheet::XSpreadsheet> sheet;
        Reference<css::container::XNamed> named;
        OUString name;
    };
    // Where a macro was found: the script provider of its document or of the application.
    struct MacroSite {
        Reference<css::script::provider::XScriptProvider> provider;
        OUString uri;
    };
    // A library container and the script provider that runs its macros.
    struct MacroPlace {
        Reference<css::script::XLibraryContainer> libraries;
        Reference<css::script::provider::XScriptProvider> provider;
        const char* location;
    };

    std::string connection;
    Reference<css::uno::XComponentContext> local;
    Reference<css::lang::XComponent> bridge;
    std::shared_ptr<std::atomic<bool>> ended;  // set when the bridge's connection ends
    Reference<css::uno::XComponentContext> remote;
    Reference<css::frame::XDesktop2> desktop;
    // Why LibreOffice was last found unreachable, once said; empty for a failed connection.
    std::optional<std::string> unreachableSaid;

    std::unordered_map<std::string, Sheet> sheets;      // by upper-cased topic
    Reference<css::frame::XModel> workbook;             // addressed last: its macros come first
    std::unordered_map<std::string, MacroSite> macros;  // by upper-cased name

    bool connect();
    void drop();
    bool stillConnected();
    void forgetWorkbooks();
    template <class Work>
    auto attempt(Work work) -> decltype(work());

    const Sheet* sheetOf(const WorkbookTopic& topic, bool recheck);
    const Sheet* findSheet(const WorkbookTopic& topic, const std::string& key);
    void addressed(const Reference<css::frame::XModel>& model);
    Reference<css::script::provider::XScript> scriptOf(const std::string& name);
    std::vector<MacroPlace> macroPlaces();
};

bool LibreOfficeCalc::Uno::connect() {
    if (desktop.is()) return true;
    const auto [description, protocol] = connectionParts(connection);
    if (const std::optional<std::string> refusal = pipeRefusal(description, connection)) {
        // Said again only when the reason changes, as a planted link stays until removed.
        if (refusal != unreachableSaid)
            say("cannot reach LibreOffice at " + connection + ": " + *refusal);
        unreachableSaid = refusal;
        return false;
    }
    try {
        if (!local.is()) local = cppu::defaultBootstrap_InitialComponentContext();
        Reference<css::bridge::XBridge> link =
            css::bridge::BridgeFactory::create(local)->createBridge(
                OUString(), protocol,
                css::connection::Connector::create(local)->connect(description), nullptr);
        bridge.set(link, UNO_QUERY_THROW);
        ended = std::make_shared<std::atomic<bool>>(false);
        bridge->addEventListener(new ConnectionWatch(ended));
        remote.set(link->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        desktop = css::frame::Desktop::create(remote);
    } catch (const css::uno::Exception& e) {
        drop();
        if (!unreachableSaid || !unreachableSaid->empty()) {
            say("cannot reach LibreOffice at " + connection + " (" + utf8(e.Message) +
                "); start it with soffice --accept=\"" + connection + "\"");
        }
        unreachableSaid = "";
        return false;
    } catch (const cppu::BootstrapException& e) {
        if (!unreachableSaid || !unreachableSaid->empty())
            say("cannot start the UNO runtime: " + utf8(e.getMessage()));
        unreachableSaid = "";
        return false;
    }
    say("connected to LibreOffice at " + connection);
    unreachableSaid.reset();
    return true;
}

void LibreOfficeCalc::Uno::drop() {
    forgetWorkbooks();
    desktop.clear();
    remote.clear();
    if (bridge.is()) {
        try {
            bridge->dispose();
        } catch (const css::uno::Exception&) {
            // already gone
        }
        bridge.clear();
    }
}

bool LibreOfficeCalc::Uno::stillConnected() {
    try {
        return remote.is() && remote->getServiceManager().is();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

void LibreOfficeCalc::Uno::forgetWorkbooks() {
    sheets.clear();
    macros.clear();
    workbook.clear();
}

// Runs `work` on a connection; a UNO failure means that LibreOffice went away (connect
// again) or that a workbook, sheet or macro went away (look again), and `work` gets one
// more try. Its value, or the empty value when it failed.
template <class Work>
auto LibreOfficeCalc::Uno::attempt(Work work) -> decltype(work()) {
    for (int tries = 1;; ++tries) {
        if (!connect()) return {};
        try {
            return work();
        } catch (const css::uno::Exception& e) {
            if (stillConnected()) {
                forgetWorkbooks();
            } else {
                say("lost LibreOffice (" + utf8(e.Message) + "); connecting again");
                drop();
            }
            if (tries == 2) return {};
        }
    }
}

const LibreOfficeCalc::Uno::Sheet* LibreOfficeCalc::Uno::sheetOf(const WorkbookTopic& topic,
                                                                 bool recheck) {
    const std::string key = toUpper(topic.folder + "[" + topic.name + "]" + topic.sheet);
    if (const auto known = sheets.find(key); known != sheets.end()) {
        // Whether the workbook was closed or saved elsewhere, and the sheet renamed or
        // deleted (a closed workbook's sheet has no name). A workbook saved under another
        // name answers to that name only.
        const Sheet& sheet = known->second;
        if (!recheck ||
            (sheet.named->getName() == sheet.name && sheet.workbook->getURL() == sheet.url)) {
            addressed(sheet.workbook);
            return &sheet;
        }
        sheets.erase(known);
    }
    const Sheet* found = findSheet(topic, key);
    if (found) addressed(found->workbook);
    return found;
}

const LibreOfficeCalc::Uno::Sheet* LibreOfficeCalc::Uno::findSheet(const WorkbookTopic& topic,
                                                                   const std::string& key) {
    // A name is one file name: it never leads into another folder.
    if (topic.name.find_first_of("\\/") != std::string::npos) return nullptr;
    const std::string name = platform::linux::localSpelling(topic.name);
    // With a folder, the workbook is the file that the topic's path names, where the name of
    // an existing file matches without regard to case as on Windows: a document matches when
    // its own file is that file, not when its URL merely ends in a name that looks the same.
    std::optional<fs::path> file;
    if (!topic.folder.empty()) {
        const bool separated = topic.folder.back() == '\\' || topic.folder.back() == '/';
        file = platform::linux::mapWindowsPath(topic.folder + (separated ? "" : "\\") + topic.name);
        if (!file) return nullptr;
    }
    const OUString sheetName = fromAnsi(topic.sheet);
    Reference<css::container::XEnumeration> components =
        desktop->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        Reference<css::sheet::XSpreadsheetDocument> document(components->nextElement(), UNO_QUERY);
        Reference<css::frame::XModel> model(document, UNO_QUERY);
        if (!model.is()) continue;
        const OUString url = model->getURL();
        const std::optional<fs::path> path = localPathOf(url);
        if (!path) continue;
        std::error_code error;
        if (file ? !fs::equivalent(*path, *file, error)
                 : !equalsNoCase(path->filename().string(), name))
            continue;
        // Calc matches sheet names without regard to case.
        Reference<css::sheet::XSpreadsheets> all = document->getSheets();
        if (!all->hasByName(sheetName)) continue;
        Reference<css::sheet::XSpreadsheet> sheet(all->getByName(sheetName), UNO_QUERY_THROW);
        Reference<css::container::XNamed> named(sheet, UNO_QUERY_THROW);
        return &sheets.insert_or_assign(key, Sheet{model, url, sheet, named, named->getName()})
                    .first->second;
    }
    return nullptr;
}

void LibreOfficeCalc::Uno::addressed(const Reference<css::frame::XModel>& model) {
    if (workbook.get() == model.get()) return;
    workbook = model;
    macros.clear();  // the order of the places to look in has changed
}

std::vector<LibreOfficeCalc::Uno::MacroPlace> LibreOfficeCalc::Uno::macroPlaces() {
    std::vector<Reference<css::frame::XModel>> documents;
    if (workbook.is()) {
        documents.push_back(workbook);
    } else {
        Reference<css::container::XEnumeration> components =
            desktop->getComponents()->createEnumeration();
        while (components->hasMoreElements()) {
            Reference<css::sheet::XSpreadsheetDocument> document(components->nextElement(),
                                                                 UNO_QUERY);
            if (document.is()) documents.emplace_back(document, UNO_QUERY);
        }
    }
    std::vector<MacroPlace> places;
    for (const Reference<css::frame::XModel>& document : documents) {
        Reference<css::document::XEmbeddedScripts> scripts(document, UNO_QUERY);
        Reference<css::script::provider::XScriptProviderSupplier> supplier(document, UNO_QUERY);
        if (!scripts.is() || !supplier.is()) continue;
        places.push_back(
            {Reference<css::script::XLibraryContainer>(scripts->getBasicLibraries(), UNO_QUERY),
             supplier->getScriptProvider(), "document"});
    }
    places.push_back(
        {Reference<css::script::XLibraryContainer>(
             remote->getServiceManager()->createInstanceWithContext(
                 "com.sun.star.script.ApplicationScriptLibraryContainer", remote),
             UNO_QUERY),
         css::script::provider::theMasterScriptProviderFactory::get(remote)->createScriptProvider(
             Any(OUString("user"))),
         "application"});
    return places;
}

Reference<css::script::provider::XScript> LibreOfficeCalc::Uno::scriptOf(const std::string& name) {
    const std::string key = toUpper(name);
    if (const auto known = macros.find(key); known != macros.end())
        return known->second.provider->getScript(known->second.uri);
    for (const MacroPlace& place : macroPlaces()) {
        for (const OUString& module : standardModules(place.libraries)) {
            const OUString uri =
                "vnd.sun.star.script:Standard." + module + "." + fromAnsi(name) +
                "?language=Basic&location=" + OUString::createFromAscii(place.location);
            try {
                Reference<css::script::provider::XScript> script = place.provider->getScript(uri);
                macros.insert_or_assign(key, MacroSite{place.provider, uri});
                return script;
            } catch (const css::script::provider::ScriptFrameworkErrorException&) {
                // not in this module
            }
        }
    }
    return {};
}

void useLibreOfficeBootstrap() {
    ::setenv("URE_BOOTSTRAP",
             "vnd.sun.star.pathname:" ORVO_LIBREOFFICE_PROGRAM_DIR "/fundamentalrc", 0);
}

LibreOfficeCalc::LibreOfficeCalc(std::string connection) : uno_(std::make_unique<Uno>()) {
    uno_->connection = std::move(connection);
}

LibreOfficeCalc::~LibreOfficeCalc() {
    uno_->drop();
}

bool LibreOfficeCalc::reach() {
    if (uno_->desktop.is() && *uno_->ended) {
        say("lost LibreOffice; connecting again");
        uno_->drop();
    }
    return uno_->connect();
}

bool LibreOfficeCalc::hasSheet(const WorkbookTopic& topic) {
    return uno_->attempt([&] { return uno_->sheetOf(topic, true) != nullptr; });
}

bool LibreOfficeCalc::paste(const WorkbookTopic& topic, const CellRange& range,
                            std::string_view data) {
    const std::vector<std::vector<std::string_view>> rows = pastedRows(data, range);
    return uno_->attempt([&] {
        const Uno::Sheet* target = uno_->sheetOf(topic, false);
        if (!target) return false;
        const Reference<css::util::XNumberFormatsSupplier> formats(target->workbook,
                                                                   UNO_QUERY_THROW);
        const sal_Int32 shift = dayZeroShift(formats);
        sal_Int32 row = range.firstRow - 1;
        for (const std::vector<std::string_view>& texts : rows) {
            std::vector<PastedCell> cells;
            for (std::string_view text : texts) cells.push_back(pastedCell(text, shift));
            Sequence<Any> values(static_cast<sal_Int32>(cells.size()));
            std::transform(cells.begin(), cells.end(), values.getArray(),
                           [](const PastedCell& cell) { return cell.value; });
            const sal_Int32 first = range.firstColumn - 1;
            const Reference<css::table::XCellRange> cellsOfRow =
                target->sheet->getCellRangeByPosition(first, row, first + values.getLength() - 1,
                                                      row);
            Reference<css::sheet::XCellRangeData>(cellsOfRow, UNO_QUERY_THROW)
                ->setDataArray(Sequence<Sequence<Any>>(&values, 1));
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (!cells[i].format) continue;
                Reference<css::beans::XPropertySet> cell(
                    cellsOfRow->getCellByPosition(static_cast<sal_Int32>(i), 0), UNO_QUERY_THROW);
                cell->setPropertyValue("NumberFormat",
                                       Any(numberFormat(formats, *cells[i].format)));
            }
            ++row;
        }
        return true;
    });
}

bool LibreOfficeCalc::runMacro(const std::string& name) {
    const Reference<css::script::provider::XScript> script =
        uno_->attempt([&] { return uno_->scriptOf(name); });
    if (!script.is()) return false;
    try {
        Sequence<sal_Int16> outIndexes;
        Sequence<Any> outValues;
        script->invoke({}, outIndexes, outValues);
        return true;
    } catch (const css::uno::Exception& e) {
        say("macro " + name + " failed: " + utf8(e.Message));
        uno_->macros.erase(toUpper(name));  // its workbook may have gone: look again next time
        if (!uno_->stillConnected()) uno_->drop();
        return false;
    }
}

}  // namespace orvo::calc_bridge
