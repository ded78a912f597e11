#pragma once
// The access settings of an instance: the default password, the master password and the
// end word, and who may reach the host port. Each has a built-in value; the optional file
// "access.cfg" in the instance's configuration folder overrides them, one "key=value" line
// each:
//
//   default_password=<the word, in the clear: it is shown in the hint and the About text>
//   master_password_sha256=<SHA-256 of the upper-cased word, 64 hex digits>
//   end_word_sha256=<SHA-256 of the upper-cased word, 64 hex digits>
//   listen_address=<the one local address the port listens on, e.g. 127.0.0.1>
//   allowed_peers=<the addresses a host may connect from, separated by ",">
//   macro_answer_limit=<seconds the spreadsheet may take to answer a macro command, 1 to 86400>
//   dde_transactions=<asynchronous or synchronous: how the Windows DDE client waits for the
//                     spreadsheet; by default asynchronous, synchronous under Wine>
//   journal_limit_mib=<MiB the journal of waiting records may reach before the host is held
//                      back, 1 to 1048576; by default 256>
//
// Blanks around keys and values are ignored, as are empty lines, lines starting with "#"
// or ";", unknown keys, empty values, hashes that are not 64 hex digits, limits out of
// range and other words for dde_transactions. A hash is made
// with e.g. `printf %s NEWWORD | sha256sum`. Without listen_address the port listens on
// every address, and without allowed_peers it takes any peer; an address that is none
// leaves the port closed (the socket control judges them).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dde.h"
#include "platform/files.h"
#include "platform/socket_control.h"

namespace orvo::config {

inline constexpr const char* kAccessFileName = "access.cfg";

// How the Windows DDE client carries its calls; Linux has one way only.
enum class DdeTransactions { PlatformChoice, Asynchronous, Synchronous };

struct AccessSettings {
    std::string defaultPassword = "QZK.MARVELTOFNIGHT.JXU";
    std::string masterPasswordSha256 =
        "47f278be77e24c75ef445f620cbd7ff067c1db47af562641b1bbc9cc4bb8f00a";
    std::string endWordSha256 = "22573f90b7c49374e8daf7347bd85d51dcb7ba23d5a57b302b487de1d57fdbac";
    platform::ListenRules listenRules;
    platform::DdeTimeLimits ddeTimeLimits = {};
    DdeTransactions ddeTransactions = DdeTransactions::PlatformChoice;
    std::uint64_t journalLimitBytes = std::uint64_t{256} << 20;
    // The free space the journal leaves on its file system (0: none kept).
    std::uint64_t journalSpaceFloorBytes = std::uint64_t{64} << 20;
};

// The built-in values, overridden by the valid lines of the text.
AccessSettings parseAccessSettings(std::string_view text);

// The settings of the instance whose configuration folder is given; the built-in values
// when the file is missing or cannot be read.
AccessSettings readAccessSettings(const platform::Files& files, const std::string& configFolder);

}  // namespace orvo::config
