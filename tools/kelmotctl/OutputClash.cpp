/*
 * Checks a command's output paths against its input paths and against each other, and returns the
 * first refusal text, or an empty string when no two paths name the same target.
 */
#include "OutputClash.h"

#include "platform/ReplaceFile.h"

namespace kelmotctl {
namespace {

std::string refusal(const WrittenFile& output, const std::string& what, const std::string& path) {
    return "refusing to write " + output.name + " over " + what + " " + path;
}

} // namespace

std::string outputClash(const std::vector<ReadFile>& inputs,
                        const std::vector<WrittenFile>& outputs) {
    for (std::size_t n = 0; n < outputs.size(); ++n) {
        const WrittenFile& output = outputs[n];
        if (output.path.empty()) continue;
        for (const ReadFile& input : inputs)
            if (!input.path.empty() && kelmot::isSameWriteTarget(output.path, input.path))
                return refusal(output, input.what, input.path);
        // Only earlier outputs are compared, so each pair is checked once and the refusal names
        // the later output over the earlier one's file.
        for (std::size_t earlier = 0; earlier < n; ++earlier)
            if (!outputs[earlier].path.empty() &&
                kelmot::isSameWriteTarget(output.path, outputs[earlier].path))
                return refusal(output, outputs[earlier].what, outputs[earlier].path);
    }
    return std::string();
}

} // namespace kelmotctl
