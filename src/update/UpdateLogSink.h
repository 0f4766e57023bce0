#pragma once

#include <string_view>

namespace kelmot {

/// Where the firmware update reports: its own log window, the application's log, message
/// boxes and the progress of the running action. The update dialog implements it.
class UpdateLogSink {
public:
    virtual ~UpdateLogSink() = default;
    /// Appends `text` (it carries its own line ends) to the end of the update log.
    virtual void append(std::string_view text) = 0;
    /// Repaints the update log now, so the lines so far show while the action goes on.
    virtual void repaint() = 0;
    /// Writes one information line to the application's log (Status box and log file),
    /// not to the update log.
    virtual void logInfo(std::string_view text) = 0;
    /// Shows a message box with an OK button and returns when the user has closed it.
    virtual void showMessage(std::string_view caption, std::string_view text) = 0;
    /// Step `step` (from 1) of `total`, named `name`, begins. A sink without a progress
    /// display ignores it.
    virtual void progress(int step, int total, std::string_view name) {
        (void)step;
        (void)total;
        (void)name;
    }
};

} // namespace kelmot
