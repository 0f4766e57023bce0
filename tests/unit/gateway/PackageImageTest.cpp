// A package is read once, whole, and only from a regular file of a size a gateway takes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gateway/PackageImage.h"
#include "protocol/GatewayMessage.h"
#include "support/TempDir.h"

using namespace kelmot;

// Each case reads one path into an image preset to "before" and "kept". Status 0 must hand over
// the path's file name and the whole contents. Status 16 must leave both fields as they were, with
// the error text naming the reason.
TEST(PackageImageTest, OnlyARegularFileOfAGatewaysSizeIsTaken) {
    TempDir dir;
    std::string bytes;
    // Since 7 shares no factor with 256, i * 7 cycles through every byte value once per 256 steps.
    // For example, i = 37 gives 259, which is stored as 3. The contents therefore include zero
    // bytes and high bytes.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string package = dir.write("fw-2.1.pkg", bytes);
    const std::string empty = dir.write("empty.pkg", "");
    // A FIFO is not a regular file, and a blocking open of one for reading waits for a writer.
    // That is why it is expected among the refusals.
    ASSERT_EQ(0, ::mkfifo(dir.path("fifo.pkg").c_str(), 0600));
    // A sparse file one byte past the limit: refused by its size, never read.
    const std::string huge = dir.write("huge.pkg", "");
    ASSERT_EQ(0, ::truncate(huge.c_str(), PackageImage::LargestSize + 1));
    // The link case expects status 0 with the link's own name and the target's bytes. The contents
    // follow the link, while the name comes from the path given.
    ASSERT_EQ(0, ::symlink(package.c_str(), dir.path("link.pkg").c_str()));

    struct Case {
        std::string path;
        int status;
        std::string name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {package, 0, "fw-2.1.pkg", bytes, ""},
        {dir.path("link.pkg"), 0, "link.pkg", bytes, ""},
        {empty, 0, "empty.pkg", "", ""},
        {dir.path("none.pkg"), 16, "", "", "No such file"},
        {dir.path(), 16, "", "", "not a regular file"},
        {dir.path("fifo.pkg"), 16, "", "", "not a regular file"},
        {huge, 16, "", "", "larger than"},
        {"", 16, "", "", "no package file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The image is built fresh for each case with sentinel values, so a refused read can be
        // told apart from one that cleared the image.
        PackageImage image("before", "kept");
        std::string error;
        EXPECT_EQ(c.status, PackageImage::read(c.path, image, error));
        if (c.status == 0) {
            EXPECT_EQ(c.name, image.name());
            EXPECT_EQ(c.bytes, image.bytes());
        } else {
            // Only a fragment of the message is required, for example "No such file" for the path
            // that does not exist.
            EXPECT_NE(std::string::npos, error.find(c.why)) << error;
            EXPECT_EQ("before", image.name()) << "a refused file leaves the image as it was";
            EXPECT_EQ("kept", image.bytes());
        }
    }
}
