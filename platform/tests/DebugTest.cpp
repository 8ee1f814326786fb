/*
 * Checks that OutputDebugString writes its text unchanged to standard error, with no added newline
 * and nothing for a null pointer; a child redirects its stderr to a file the parent reads back.
 */
#include <orv/platform/Debug.h>

#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <unistd.h>

class DebugTest : public COrvTest {};

TEST_F(DebugTest, OutputDebugStringWritesTheTextToStandardError)
{
    const std::string strCapture = Root() + "stderr.txt";
    const pid_t pid = OrvRunChild([&] {
        const int fd = open(strCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
            return 1;
        OutputDebugString("first line\n");
        OutputDebugString(nullptr);
        OutputDebugString("no newline added");
        return 0;
    });
    ASSERT_EQ(OrvWaitChild(pid), 0);
    EXPECT_EQ(OrvReadFile(strCapture), "first line\nno newline added");
}
