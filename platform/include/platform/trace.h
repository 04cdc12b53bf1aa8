// Diagnostic channels of the platform, one per component ("spool", "store", "registry" ...),
// switched by the environment variable PRINTHOST_TRACE, as Wine's debug channels are by
// WINEDEBUG. Each message has a class: `err` for failures the caller is told of only by an
// error code (on by default), `trace` for what a component does (off by default).
//
// PRINTHOST_TRACE is a comma-separated list of items [class]{+|-}channel, where the class
// is `err` or `trace` and `all` stands for every channel; a bare channel name means
// +channel, and an item without a class sets the trace class. Later items win:
//   PRINTHOST_TRACE=spool,store      trace the spooler and the store
//   PRINTHOST_TRACE=+all,-registry   trace everything but the registry
//   PRINTHOST_TRACE=err-all          not even the failures
// Messages go to standard error as one line each: "<class>:<channel>: <text>".
//
// Cheap when off: a channel keeps its answer for the current setting, so a message that
// is off costs two loads and a compare, and its arguments are not evaluated.
//
//   platform::trace::Channel g_storeTrace{"store"};   // one per component, at namespace scope
//   PLATFORM_TRACE(g_storeTrace, "opened %s", path);
//   PLATFORM_ERR(g_storeTrace, "%s", e.what());
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::trace {

enum class Class : unsigned { Err = 0, Trace = 1 };

class Channel {
public:
    explicit constexpr Channel(const char* name) : name_(name) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const char* name() const { return name_; }
    bool On(Class c) const;

private:
    const char* name_;
    // The answer for each class under setting number `generation`: bit 0 err, bit 1
    // trace, the generation above them; 0 when not yet asked.
    mutable std::atomic<uint64_t> cached_{0};
};

// Writes one message line (printf formatting) of `channel` in class `c`, whether or not
// the channel is on: callers go through the macros below.
void Write(const Channel& channel, Class c, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reads the setting again from `channels` (nullptr: from PRINTHOST_TRACE), for tests and for
// processes that change the variable.
void Configure(const char* channels);

}  // namespace platform::trace

#define PLATFORM_TRACE_(channel, cls, ...)                                                    \
    do {                                                                                      \
        if ((channel).On(cls)) ::platform::trace::Write((channel), (cls), __VA_ARGS__);       \
    } while (0)
#define PLATFORM_TRACE(channel, ...) PLATFORM_TRACE_(channel, ::platform::trace::Class::Trace, __VA_ARGS__)
#define PLATFORM_ERR(channel, ...) PLATFORM_TRACE_(channel, ::platform::trace::Class::Err, __VA_ARGS__)
