// Diagnostic channels (platform/trace.h).
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::trace {
namespace {

// One item of the setting: a class, a channel name ("all" for every one), on or off.
struct Rule {
    Class cls;
    std::string channel;
    bool on;
};

struct Setting {
    std::mutex lock;
    std::vector<Rule> rules;
    // Raised on every Configure; starts at 1 so that a cache of 0 means "never asked".
    std::atomic<uint64_t> generation{0};
};

Setting& Current() {
    static auto* setting = new Setting;  // never destroyed: channels are used during exit
    return *setting;
}

std::vector<Rule> Parse(std::string_view channels) {
    std::vector<Rule> rules;
    while (!channels.empty()) {
        size_t comma = channels.find(',');
        std::string_view item = channels.substr(0, comma);
        channels = comma == std::string_view::npos ? std::string_view() : channels.substr(comma + 1);
        Class cls = Class::Trace;
        if (item.rfind("err", 0) == 0 && item.size() > 3 && (item[3] == '+' || item[3] == '-')) {
            cls = Class::Err;
            item.remove_prefix(3);
        } else if (item.rfind("trace", 0) == 0 && item.size() > 5 && (item[5] == '+' || item[5] == '-')) {
            item.remove_prefix(5);
        }
        bool on = true;
        if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
            on = item[0] == '+';
            item.remove_prefix(1);
        }
        if (!item.empty()) rules.push_back({cls, std::string(item), on});
    }
    return rules;
}

void ConfigureLocked(Setting& s, const char* channels) {
    s.rules = Parse(channels ? channels : "");
    s.generation.fetch_add(1, std::memory_order_release);
}

uint64_t Generation() {
    Setting& s = Current();
    uint64_t g = s.generation.load(std::memory_order_acquire);
    if (g != 0) return g;
    std::lock_guard guard(s.lock);
    if (s.generation.load(std::memory_order_relaxed) == 0) ConfigureLocked(s, std::getenv("PRINTHOST_TRACE"));
    return s.generation.load(std::memory_order_acquire);
}

// The channel's answer for both classes under the current rules.
unsigned Decide(const char* name) {
    Setting& s = Current();
    std::lock_guard guard(s.lock);
    bool err = true, trace = false;
    for (const Rule& r : s.rules) {
        if (r.channel != "all" && r.channel != name) continue;
        (r.cls == Class::Err ? err : trace) = r.on;
    }
    return (err ? 1u : 0u) | (trace ? 2u : 0u);
}

}  // namespace

bool Channel::On(Class c) const {
    const uint64_t generation = Generation();
    uint64_t cached = cached_.load(std::memory_order_relaxed);
    if ((cached >> 2) != generation) {
        cached = (generation << 2) | Decide(name_);
        cached_.store(cached, std::memory_order_relaxed);
    }
    return (cached >> static_cast<unsigned>(c)) & 1u;
}

void Write(const Channel& channel, Class c, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One write of the whole line, so that lines of several threads do not mix.
    std::string line = std::string(c == Class::Err ? "err:" : "trace:") + channel.name() + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Configure(const char* channels) {
    Setting& s = Current();
    std::lock_guard guard(s.lock);
    ConfigureLocked(s, channels ? channels : std::getenv("PRINTHOST_TRACE"));
}

}  // namespace platform::trace
