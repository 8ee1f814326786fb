#include "../src/NamedFile.h"

#include <orv/testing/OrvTest.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <vector>

using orv::platform::CNamedFile;

namespace {

class NamedFile : public COrvTest {};

// Shared by the processes of a test (anonymous shared memory survives fork): which file the
// current users of the object hold, and how many they are.
struct CUsers {
    std::atomic_flag lock;
    int nUsers;
    ino_t inode;
    int nSplit;   // users that found a different file in use: two objects under one name
};

} // namespace

TEST_F(NamedFile, OpenersAndLastClosersAlwaysAgreeOnOneFile)
{
    // Users open and close the object as fast as they can, so that openers keep meeting the last
    // closer of the moment that removes the file.
    constexpr int N_PROCESSES = 4;
    constexpr int N_CYCLES = 3000;
    void* pShared = mmap(nullptr, sizeof(CUsers), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pShared, MAP_FAILED);
    auto* pUsers = new (pShared) CUsers{};
    const auto Locked = [pUsers](auto fn) {
        while (pUsers->lock.test_and_set()) {
        }
        fn();
        pUsers->lock.clear();
    };

    std::vector<pid_t> aPids;
    for (int iChild = 0; iChild < N_PROCESSES; ++iChild) {
        aPids.push_back(OrvRunChild([&] {
            for (int i = 0; i < N_CYCLES; ++i) {
                std::unique_ptr<CNamedFile> pFile;
                if (CNamedFile::Open("mutex", "RACE", 8, pFile) != ERROR_SUCCESS)
                    return 1;
                struct stat st{};
                if (fstat(pFile->Fd(), &st) != 0)
                    return 2;
                Locked([&] {
                    if (pUsers->nUsers++ == 0)
                        pUsers->inode = st.st_ino;
                    else if (pUsers->inode != st.st_ino)
                        ++pUsers->nSplit;
                });
                sched_yield();   // lets others open while this one holds it
                Locked([&] { --pUsers->nUsers; });
            }
            return 0;
        }));
    }
    for (const pid_t pid : aPids)
        EXPECT_EQ(OrvWaitChild(pid), 0);
    EXPECT_EQ(pUsers->nSplit, 0);
    EXPECT_TRUE(std::filesystem::is_empty(Root() + "run"));
    munmap(pShared, sizeof(CUsers));
}
