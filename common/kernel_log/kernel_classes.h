// The kinds of trouble the kernel reports, each a small table of its own message texts
// (kernel_classes.cpp), and which class a record of the kernel's falls in.
#pragma once

#include "kmsg_record.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace kernel_log {

enum class Class { supply, storage, memory, processor, copies, other };
inline constexpr std::size_t kClasses = 6;
inline constexpr std::array<Class, kClasses> kAllClasses = {Class::supply,    Class::storage, Class::memory,
                                                            Class::processor, Class::copies,  Class::other};

// "supply", "storage", "memory", "processor", "copies", "other": the word in summary.json,
// the console and --fail-on's kernel-<class>.
const char* className(Class c);
std::optional<Class> classNamed(std::string_view name);

// A program's process id: true for one the session started.
using OwnProcess = std::function<bool(long pid)>;

// The class of a record, none for one that does not count: a record of any facility but
// the kernel's, or of the kernel's that matches no class and is less than an error. A
// segfault or trap of a process counts as the copies' only for a process of the session's.
std::optional<Class> classify(const Record& record, const OwnProcess& ours);

// The process id a segfault, trap or unhandled-exception line names ("emberfloat2[1234]:
// segfault at ..."), none for any other line.
std::optional<long> faultingProcess(std::string_view text);

// Whether a supply line says the voltage fell (and not that it came back).
bool isUnderVoltage(std::string_view text);

}  // namespace kernel_log
