#pragma once
// A DDE client whose "Excel" takes every call at once: what a benchmark measures beside it
// is the plug-in's own work.

#include "platform/dde.h"

namespace orvo::bench {

class AnsweringExcel final : public platform::DdeClient {
  public:
    void setTimeLimits(platform::DdeTimeLimits) override {}
    void initiate(std::string_view, std::string_view, Completion done) override {
        done(platform::DdeOutcome::Accepted);
    }
    void terminate() override {}
    void poke(std::string_view, std::string_view, Completion done) override {
        done(platform::DdeOutcome::Accepted);
    }
    void execute(std::string_view, Completion done) override {
        done(platform::DdeOutcome::Accepted);
    }
};

}  // namespace orvo::bench
