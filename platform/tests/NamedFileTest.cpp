#include "../src/NamedFile.h"

#include <orv/testing/OrvTest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <vector>

using orv::platform::CNamedFile;
using orv::platform::ETakeOwner;
using orv::platform::LockByte;
using orv::platform::NAMED_FILE_OWNER_BYTE;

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
                if (CNamedFile::Open("mutex", "RACE", 8, ETakeOwner::No, pFile) != ERROR_SUCCESS)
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

TEST_F(NamedFile, OnlyTheCreatorAskingForOwnershipGetsItBeforeOthersCanOpen)
{
    // A mutex created owned must be the creator's from the start: an opener that waits for it at
    // once must not slip in between. So Open takes the owner byte itself, while it holds the guard.
    struct Case { const char* pszName; bool bOpenedBefore; ETakeOwner eTakeOwner; bool bOwned; };
    const Case aCases[] = {
        {"new, owner asked for", false, ETakeOwner::IfNew, true},
        {"new, no owner asked for", false, ETakeOwner::No, false},
        {"existing, owner asked for", true, ETakeOwner::IfNew, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<CNamedFile> pBefore, pFile;
        if (c.bOpenedBefore) {
            ASSERT_EQ(CNamedFile::Open("mutex", "OWNED", 8, ETakeOwner::No, pBefore), ERROR_SUCCESS);
        }
        ASSERT_EQ(CNamedFile::Open("mutex", "OWNED", 8, c.eTakeOwner, pFile), ERROR_SUCCESS);
        EXPECT_EQ(pFile->IsNew(), !c.bOpenedBefore);
        const CUniqueFd fdOther(open((Root() + "run/mutex-OWNED").c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fdOther);
        EXPECT_EQ(LockByte(fdOther.Get(), NAMED_FILE_OWNER_BYTE, F_WRLCK, false) != 0, c.bOwned);
    }
}
