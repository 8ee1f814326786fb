/*
 * Checks OrvBindUnixSocket and OrvConnectUnixSocket with socket paths under a folder two
 * 100-character levels deep. In each case a listening socket is bound, a socket file must exist at
 * the full path, and a connect must succeed. Connecting to a sibling name that does not exist must
 * fail with ENOENT. A last component too long on its own must make both bind and connect fail with
 * ENAMETOOLONG.
 */
#include <orv/platform/UnixSocket.h>

#include <orv/platform/UniqueFd.h>
#include <orv/testing/OrvTest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

class UnixSocket : public COrvTest {};

// A path past the address's 107 bytes used to fail the bind, so a long ORV_ROOT made the windows'
// sockets fail.
TEST_F(UnixSocket, BindsAndConnectsWhateverThePathsLength)
{
    const std::string strDeep = Root() + std::string(100, 'd') + "/" + std::string(100, 'e') + "/";
    std::filesystem::create_directories(strDeep);
    struct Case { const char* pszName; std::string strPath; int iErrno; };
    const Case aCases[] = {
        {"a short path", Root() + "s00000001", 0},
        {"a path past the limit", strDeep + "s00000002", 0},
        {"the service name of an IrDA socket", strDeep + "OBEX:KESTA", 0},
        {"a name that alone does not fit", strDeep + std::string(100, 'n'), ENAMETOOLONG},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const CUniqueFd fdListen(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const CUniqueFd fdConnect(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Clearing errno shows that a successful bind leaves it at 0, which the check below
        // expects for every case but the last.
        errno = 0;
        const int iBound = OrvBindUnixSocket(fdListen.Get(), c.strPath);
        EXPECT_EQ(errno, c.iErrno);
        if (c.iErrno != 0) {
            EXPECT_EQ(iBound, -1);
            EXPECT_EQ(OrvConnectUnixSocket(fdConnect.Get(), c.strPath), -1);
            EXPECT_EQ(errno, c.iErrno);
            continue;
        }
        ASSERT_EQ(iBound, 0);
        struct stat st{};
        ASSERT_EQ(stat(c.strPath.c_str(), &st), 0) << "the socket lies at its path";
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        ASSERT_EQ(listen(fdListen.Get(), 1), 0);
        EXPECT_EQ(OrvConnectUnixSocket(fdConnect.Get(), c.strPath), 0);
        const CUniqueFd fdMissing(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(OrvConnectUnixSocket(fdMissing.Get(), c.strPath + "x"), -1);
        EXPECT_EQ(errno, ENOENT);
    }
}
