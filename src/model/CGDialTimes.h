#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "model/DialInterval.h"
#include "model/DocParserChild.h"

namespace kelmot {

/// A device's modem dial schedule: always connected or dialling inside up to 24 daily
/// windows, held in UTC and listed in local time or UTC. Kept in the session file as
/// "modemDialTime" and exchanged with the gateway as "modMgr.cfg".
class CGDialTimes : public DocParserChild {
public:
    static constexpr std::size_t kMaxIntervals = 24;
    static constexpr std::int32_t kMaxOnBootDial = 15;

    CGDialTimes();
    /// Starts from a reset object (the time-zone offset is read afresh) and copies the
    /// schedule: connection type, dial-on-boot value, display mode and windows.
    CGDialTimes(const CGDialTimes& other);
    /// Copies everything, the time-zone offset and the parse state included.
    CGDialTimes& operator=(const CGDialTimes& other) = default;

    /// Appends a window and normalises the list; false when 24 windows are held already.
    bool addInterval(const DialInterval& interval);
    /// Copies out the window at `index` of the list; false when out of range.
    bool intervalAt(int index, DialInterval& interval) const;
    /// Overwrites the window at `index` and normalises the list; false when out of range.
    bool replaceInterval(int index, const DialInterval& interval);
    /// Removes the window at `index` (through normalisation); false when out of range.
    bool deleteInterval(int index);
    void clearIntervals() {
        intervals.clear();
        normalized = true;
    }
    std::size_t intervalCount() const { return intervals.size(); }
    /// The windows in display order.
    const std::vector<DialInterval>& getIntervals() const { return intervals; }

    /// True: dial inside the windows; false: always connected.
    bool getDialType() const { return dialType; }
    void setDialType(bool value) { dialType = value; }
    /// The dialer's CONNECT_ON_START value.
    std::int32_t getOnBootDial() const { return onBootDial; }
    void setOnBootDial(std::int32_t value) { onBootDial = value; }
    bool getDisplayInUTC() const { return displayInUTC; }
    /// Switches the display mode and re-orders the list for it.
    void setDisplayInUTC(bool value);
    /// Minutes the PC's local time was ahead of UTC at the last reset.
    std::int32_t getTzOffset() const { return tzOffset; }
    /// What the page adds to UTC values to show them: 0 in UTC display, else `tzOffset`.
    std::int32_t displayOffset() const { return displayInUTC ? 0 : tzOffset; }

    /// Sorts the list into display order, drops empty windows and merges overlapping
    /// neighbours until none is left.
    void normalizeIntervals();

    /// Writes "modMgr.cfg": header, connection type, dial-on-boot value and the windows in
    /// UTC order. False when the stream fails.
    bool writeDialerFile(std::ostream& out) const;
    /// Reads "modMgr.cfg" lines of any length and content; keys the text lacks leave their
    /// fields alone. False only when the stream reports a read error.
    bool readDialerFile(std::istream& in);
    /// Applies one dialer option (traced on standard error); false for an unknown option.
    bool parseParam(const std::string& option, const std::string& value);

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    /// Compares the schedule, not the time-zone offset or the parse state.
    friend bool operator==(const CGDialTimes& a, const CGDialTimes& b);
    friend bool operator!=(const CGDialTimes& a, const CGDialTimes& b) { return !(a == b); }

private:
    void readModemDialTimeAttributes(AttributeList& attributes);
    void storeChildText(const std::string& name);

    bool dialType = true;
    std::int32_t onBootDial = kMaxOnBootDial;
    bool displayInUTC = false;
    bool complete = false; // hides DocParserChild::complete(), which is called qualified
    std::int32_t tzOffset = 0;
    std::vector<DialInterval> intervals;
    // The list is as normalizeIntervals leaves it for the current display offset, so a
    // window that goes after the last one without touching it can simply be appended.
    bool normalized = true;

    std::string text;
    std::vector<std::string> stack;
    std::uint32_t readStart = 0;
    std::uint32_t readDuration = 0;
};

} // namespace kelmot
