/*
 * Implements the DDEML server behind FakeExcel. start() initializes a DDEML instance whose static
 * callback finds the single object through the file-level pointer theExcel, then registers "Excel"
 * and makes handles for the workbook topic and "System". Connect, poke and execute transactions go
 * to members that read Options, sleep on the calling thread to imitate slow work, report each
 * outcome through Report and return a DDE flag. The destructor unregisters the name, frees the
 * handles, uninitializes, and clears theExcel so another object may start.
 */
#include "fake_excel.h"

#include <cctype>

namespace orvo::test {
namespace {

// Set by start() and cleared by the destructor; the callback receives no object pointer, so this
// is how it reaches the server.
FakeExcel* theExcel = nullptr;

// DDEML server callbacks answer with status values such as DDE_FACK or TRUE, cast to a data
// handle.
HDDEDATA flag(DWORD value) {
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(value));
}

// The first DdeGetData call, with no buffer, returns the size; the text is cut at the first NUL,
// so data "1\0" of size 2 gives "1".
std::string dataText(HDDEDATA data) {
    const DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::string bytes(size, '\0');
    if (size > 0) DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
    const auto end = bytes.find('\0');
    if (end != std::string::npos) bytes.resize(end);
    return bytes;
}

// "P<digits>Q<digits>" from `at`; the position after it, or npos.
std::size_t cell(const std::string& item, std::size_t at, char row, char column) {
    // Returns the end of a nonempty run of digits, or npos, so a letter with no digits after it
    // fails.
    auto digits = [&](std::size_t from) {
        std::size_t end = from;
        while (end < item.size() && std::isdigit(static_cast<unsigned char>(item[end]))) ++end;
        return end > from ? end : std::string::npos;
    };
    if (at >= item.size() || item[at] != row) return std::string::npos;
    const std::size_t afterRow = digits(at + 1);
    // For "R1C3" at 0: item[0] is 'R', the digits end at 2, item[2] is 'C', and digits(3) returns
    // 4.
    if (afterRow == std::string::npos || afterRow >= item.size() || item[afterRow] != column) {
        return std::string::npos;
    }
    return digits(afterRow + 1);
}

}  // namespace

bool isRangeItem(const std::string& item, char rowLetter, char columnLetter) {
    const std::size_t first = cell(item, 0, rowLetter, columnLetter);
    // For "R1C1:R1C3": first is 4, item[4] is ':', and the second cell ends at 9, the size; "R1C1"
    // alone or "R1C1:R1C3x" fail.
    if (first == std::string::npos || first >= item.size() || item[first] != ':') return false;
    return cell(item, first + 1, rowLetter, columnLetter) == item.size();
}

FakeExcel::FakeExcel(Options options, Report report)
    : options_(std::move(options)), report_(std::move(report)) {}

FakeExcel::~FakeExcel() {
    if (instance_ != 0) {
        // The name is unregistered before the handle naming it is freed.
        if (service_ != nullptr) DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
        for (HSZ name : {service_, workbook_, system_}) {
            if (name != nullptr) DdeFreeStringHandle(instance_, name);
        }
        DdeUninitialize(instance_);
    }
    if (theExcel == this) theExcel = nullptr;
}

bool FakeExcel::start() {
    // One server per process, since the callback can reach only the object in theExcel.
    if (theExcel != nullptr) return false;
    theExcel = this;
    if (DdeInitializeA(
            &instance_, &FakeExcel::callback,
            APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_REQUESTS | CBF_SKIP_ALLNOTIFICATIONS,
            0) != DMLERR_NO_ERROR) {
        // Zeroed so the destructor does not uninitialize an instance that never started.
        instance_ = 0;
        return false;
    }
    service_ = DdeCreateStringHandleA(instance_, "Excel", CP_WINANSI);
    workbook_ = DdeCreateStringHandleA(instance_, options_.workbookTopic.c_str(), CP_WINANSI);
    system_ = DdeCreateStringHandleA(instance_, "System", CP_WINANSI);
    return DdeNameService(instance_, service_, nullptr, DNS_REGISTER) != nullptr;
}

bool FakeExcel::servesTopic(HSZ topic) const {
    return DdeCmpStringHandles(topic, workbook_) == 0 || DdeCmpStringHandles(topic, system_) == 0;
}

bool FakeExcel::acceptsItem(const std::string& item) const {
    return isRangeItem(item, options_.rowLetter, options_.columnLetter);
}

bool FakeExcel::busy() const {
    return !options_.busyWhile.empty() &&
           GetFileAttributesA(options_.busyWhile.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FakeExcel::text(HSZ handle) const {
    // Zeroed so the result ends in a NUL even when the query writes nothing; longer names are cut
    // to 1023 characters.
    char buffer[1024] = {};
    DdeQueryStringA(instance_, handle, buffer, sizeof buffer, CP_WINANSI);
    return buffer;
}

HDDEDATA FakeExcel::poke(HCONV conversation, HSZ topic, HSZ item, HDDEDATA data) {
    const std::string itemText = text(item);
    const std::string value = dataText(data);
    const std::string poke = text(topic) + "|" + itemText + "|" + value;
    // Checked before busy(), so this poke ends its conversation even while the busy file exists.
    if (!options_.leaveOn.empty() && value == options_.leaveOn) {
        report_("LEFT " + poke);
        leave(conversation);
        return flag(DDE_FNOTPROCESSED);  // comes after the end: the client must not see it
    }
    if (busy()) {
        report_("BUSY " + poke);
        return flag(DDE_FBUSY);
    }
    if (!options_.hangOn.empty() && value == options_.hangOn) {
        report_("HANG " + poke);
        Sleep(options_.hangMs);  // no message of this thread is answered meanwhile
    }
    // A hang poke waits this too, then is judged like any other.
    Sleep(options_.pokeMs);
    const bool onWorkbook = DdeCmpStringHandles(topic, workbook_) == 0;
    // Pokes on "System" are refused whatever their item.
    const bool accepted = onWorkbook && acceptsItem(itemText);
    report_((accepted ? "POKE " : "REFUSED ") + poke);
    return flag(accepted ? DDE_FACK : DDE_FNOTPROCESSED);
}

// The macro runs on the sheet's one thread: nothing else is answered until it ends.
HDDEDATA FakeExcel::execute(HSZ topic, HDDEDATA data) {
    // Commands on the workbook topic are refused without a report and without a number.
    if (DdeCmpStringHandles(topic, system_) != 0) return flag(DDE_FNOTPROCESSED);
    const std::string command = text(topic) + "|" + dataText(data);
    if (busy()) {
        report_("BUSY " + command);
        return flag(DDE_FBUSY);
    }
    // Numbers count from 1 and pick the planned macro; an unplanned number gets a default Macro,
    // answered at once.
    const unsigned number = ++commands_;
    const auto planned = options_.macros.find(number);
    const Macro macro = planned == options_.macros.end() ? Macro{} : planned->second;
    switch (macro.answer) {
        case Macro::Answer::Busy:
            report_("BUSY " + command);
            return flag(DDE_FBUSY);
        case Macro::Answer::Never:
            // The conversation stays blocked: DDEML holds its calls, the window answers.
            report_("BLOCKED " + command);
            // CBR_BLOCK makes DDEML hold this and later transactions of the conversation instead
            // of answering them.
            return CBR_BLOCK;
        case Macro::Answer::Done:
            break;
    }
    if (macro.runMs > 0) {
        report_("RUNNING " + std::to_string(number));
        Sleep(macro.runMs);
    }
    report_("EXECUTE " + command);
    return flag(DDE_FACK);
}

// Each conversation opened shows: a link set-up, such as a monitor's tick, is one.
bool FakeExcel::connect(HSZ topic) {
    // Only the first request ever waits, whether or not its topic is served.
    if (++connects_ == 1 && options_.firstConnectMs > 0) {
        Sleep(options_.firstConnectMs);
        report_("WOKE");
    }
    const bool served = servesTopic(topic);
    if (served) report_("CONNECT " + text(topic));
    return served;
}

// Ends the conversation as a closing program does: WM_DDE_TERMINATE to the client, before
// the poke in hand is answered. DDEML offers no server-side DdeDisconnect everywhere (Wine).
void FakeExcel::leave(HCONV conversation) const {
    CONVINFO info{};
    info.cb = sizeof info;
    // The terminate goes from the server's window to the client's; when the query fails, nothing
    // is sent.
    if (DdeQueryConvInfo(conversation, QID_SYNC, &info) != 0)
        PostMessageA(info.hwndPartner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(info.hwnd), 0);
}

HDDEDATA CALLBACK FakeExcel::callback(UINT type, UINT, HCONV conversation, HSZ topic, HSZ item,
                                      HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    FakeExcel* self = theExcel;
    // Transactions arriving with no server object get a null answer.
    if (self == nullptr) return nullptr;
    switch (type) {
        case XTYP_CONNECT:
            return flag(self->connect(topic) ? TRUE : FALSE);
        case XTYP_POKE:
            return self->poke(conversation, topic, item, data);
        case XTYP_EXECUTE:
            return self->execute(topic, data);
        default:
            return nullptr;
    }
}

}  // namespace orvo::test
