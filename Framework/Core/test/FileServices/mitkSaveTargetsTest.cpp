// Where a save writes and who may read what it wrote: through links, over files shared through
// an ACL, on file systems that refuse to change permissions, into folders the user may not
// write, onto a full disk, and after a save was killed.
#include "mitkFileServiceTestHelpers.h"

#include "mitkException.h"
#include "mitkFileAccess.h"
#include "mitkFullDisk.h"
#include "mitkIOUtil.h"
#include "mitkSurface.h"
#include "mitkTestingByteRangeLocks.h"
#include "mitkTestingChildProcess.h"
#include "mitkTestingFileAccess.h"
#include "mitkTestingFullDisk.h"
#include "mitkTestingSystemCalls.h"
#include "mitkTestingUserNamespace.h"

#include <gtest/gtest.h>

#include <vtkSphereSource.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace mitk;
using mitk::test::FileServiceTest;
using mitk::test::PlainUser;
namespace fs = std::filesystem;

namespace
{
  constexpr const char* DefaultAcl = "system.posix_acl_default";
  using test::Colleague;

  mode_t ModeOf(const std::string& path)
  {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
  }

  // 64 x 64 x 64 shorts of noise (512 KiB), which no compression shrinks much.
  Image::Pointer NoiseImage()
  {
    const unsigned int dims[3] = {64, 64, 64};
    auto image = test::MakeImage<short>(3, dims);
    std::mt19937 noise(5);
    auto* voxels = static_cast<short*>(image->GetData());
    for (std::size_t i = 0; i < image->GetBufferSizeInBytes() / sizeof(short); ++i)
      voxels[i] = static_cast<short>(noise());
    return image;
  }

  Surface::Pointer FineSphere()
  {
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetThetaResolution(200);
    sphere->SetPhiResolution(200);
    sphere->Update();
    auto surface = Surface::New();
    surface->SetVtkPolyData(sphere->GetOutput());
    return surface;
  }

  // Saves in a child process, as the user when `asUser`, after `prepare` (which returns false
  // when it cannot); "" when saved, else the message.
  std::string SaveApart(const BaseData* data, const std::string& path, bool asUser,
                        const std::function<bool()>& prepare = {})
  {
    const test::ChildRun run = test::RunInChild([&] {
      if (asUser && !PlainUser::Become())
        return std::string("could not become another user");
      if (prepare && !prepare())
        return std::string("could not prepare the child");
      try
      {
        IOUtil::Save(data, path);
      }
      catch (const std::exception& e)
      {
        return std::string(e.what());
      }
      return std::string();
    });
    return run.ended.empty() ? run.output : "the save ended in " + run.ended + ": " + run.output;
  }

  class SaveTargetsTest : public FileServiceTest
  {
  protected:
    void SetUp() override
    {
      FileServiceTest::SetUp();
      m_Writer.RegisterService();
    }

    // A folder of the plain user's.
    fs::path UserFolder(const std::string& name, mode_t mode = 0755)
    {
      const fs::path folder = m_Dir / name;
      fs::create_directories(folder);
      EXPECT_EQ(::chown(folder.c_str(), PlainUser::Id, PlainUser::OwnGroup), 0);
      EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
      return folder;
    }

    // A file of the plain user's holding "old", of the mode and group.
    std::string UserFile(const fs::path& path, mode_t mode, gid_t group = PlainUser::OtherGroup)
    {
      test::WriteFile(path.string(), "old");
      EXPECT_EQ(::chown(path.c_str(), PlainUser::Id, group), 0);
      EXPECT_EQ(::chmod(path.c_str(), mode), 0);
      return path.string();
    }

    CustomMimeType m_Type = test::MakeMimeType("targets", {"axtarget"});
    test::ConfigurableWriter m_Writer{"Surface", m_Type, false};
    Surface::Pointer m_Surface = Surface::New();
  };

  bool Superuser() { return ::geteuid() == 0; }
}

// A file shared through an ACL keeps it: saved over by its owner, the colleague it names may
// still read it and its group still may not; one that shuts a user out still does.
TEST_F(SaveTargetsTest, ASaveOverAFileKeepsItsAcl)
{
  if (!Superuser())
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  const fs::path folder = UserFolder("shared");
  const struct
  {
    const char* what;
    mode_t mode;
    std::string acl;
  } cases[] = {
    {"shared with a colleague", 0640, test::SharedWithColleague()},
    {"closed to one user", 0644, test::ClosedToColleague()},
    {"shared with a group", 0660,
     test::AclBytes(
       {{test::AclUserObj, 6}, {test::AclGroupObj, 4}, {test::AclGroup, 6, 4}, {test::AclMask, 6}, {test::AclOther, 0}})},
  };
  const auto image = NoiseImage();
  for (const auto& c : cases)
    for (const char* name : {"kept.axtarget", "kept.nii.gz"})
    {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      const std::string path = UserFile(folder / name, 0600);
      ASSERT_EQ(lsetxattr(path.c_str(), test::AccessAcl, c.acl.data(), c.acl.size(), 0), 0);
      const mode_t mode = ModeOf(path);
      ASSERT_EQ(mode & 0777, c.mode);
      const BaseData* data = fs::path(name).extension() == ".gz" ? static_cast<const BaseData*>(image.GetPointer())
                                                                 : m_Surface.GetPointer();
      EXPECT_EQ(SaveApart(data, path, true), "");
      EXPECT_EQ(test::AttributeOf(path), c.acl);
      EXPECT_EQ(ModeOf(path), mode);
      EXPECT_NE(test::ReadFile(path), "old");
    }
}

// A file shared through an ACL whose group the user does not belong to (given by an
// administrator, a group they left) cannot keep its group: the owning group's entry is shut
// out, and the mask, which the group bits of the mode give, keeps what the colleagues and
// groups it names may do. No one may do more than before.
TEST_F(SaveTargetsTest, AFileThatCannotKeepItsGroupKeepsWhatItsAclNamesMayDo)
{
  if (!Superuser())
    GTEST_SKIP() << "playing a user of several groups takes the superuser";
  const fs::path folder = UserFolder("foreign");
  const struct
  {
    const char* what;
    std::vector<test::AclEntry> acl;
    std::vector<test::AclEntry> kept;
  } cases[] = {
    {"shared with a colleague",
     {{test::AclUserObj, 6}, {test::AclUser, 4, Colleague}, {test::AclGroupObj, 4}, {test::AclMask, 4},
      {test::AclOther, 0}},
     {{test::AclUserObj, 6}, {test::AclUser, 4, Colleague}, {test::AclGroupObj, 0}, {test::AclMask, 4},
      {test::AclOther, 0}}},
    {"shared with a group",
     {{test::AclUserObj, 6}, {test::AclGroupObj, 4}, {test::AclGroup, 6, PlainUser::OtherGroup}, {test::AclMask, 6},
      {test::AclOther, 0}},
     {{test::AclUserObj, 6}, {test::AclGroupObj, 0}, {test::AclGroup, 6, PlainUser::OtherGroup}, {test::AclMask, 6},
      {test::AclOther, 0}}},
    {"closed to a colleague",
     {{test::AclUserObj, 6}, {test::AclUser, 0, Colleague}, {test::AclGroupObj, 4}, {test::AclMask, 4},
      {test::AclOther, 4}},
     {{test::AclUserObj, 6}, {test::AclUser, 0, Colleague}, {test::AclGroupObj, 0}, {test::AclMask, 4},
      {test::AclOther, 4}}},
  };
  const auto image = NoiseImage();
  for (const auto& c : cases)
    for (const char* name : {"kept.axtarget", "kept.nii.gz"})
    {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      const std::string path = UserFile(folder / name, 0600, PlainUser::ForeignGroup);
      const std::string acl = test::AclBytes(c.acl);
      ASSERT_EQ(lsetxattr(path.c_str(), test::AccessAcl, acl.data(), acl.size(), 0), 0);
      const auto before = FileAccess::Of(path);
      ASSERT_TRUE(before);
      const BaseData* data = fs::path(name).extension() == ".gz" ? static_cast<const BaseData*>(image.GetPointer())
                                                                 : m_Surface.GetPointer();
      EXPECT_EQ(SaveApart(data, path, true), "");
      EXPECT_NE(test::ReadFile(path), "old");
      EXPECT_EQ(test::AttributeOf(path), test::AclBytes(c.kept));
      const auto after = FileAccess::Of(path);
      ASSERT_TRUE(after);
      EXPECT_EQ(after->group, PlainUser::OwnGroup);
      EXPECT_EQ(after->mode, before->mode) << "the group bits, which are the mask, stay";
      EXPECT_FALSE(FileAccess::LetsMoreIn(*after, *before, PlainUser::Id));
    }
}

// In a sandbox (a user namespace that maps only the user), the colleagues an ACL names show as
// one unmapped id, which no file can be given: a file shared with two or more of them saves
// without them, where that lets no one do more than before, and is refused and kept as it was
// where it would (a file closed to them that everyone else may read).
TEST_F(SaveTargetsTest, InASandboxAFileSharedWithUsersItDoesNotMapSavesWhereNoOneGains)
{
  constexpr std::uint32_t Other = Colleague - 1;
  const struct
  {
    const char* what;
    std::vector<test::AclEntry> acl;
    const char* refused; // "" when saved
    std::vector<test::AclEntry> kept;
  } cases[] = {
    {"shared with two colleagues",
     {{test::AclUserObj, 6}, {test::AclUser, 4, Other}, {test::AclUser, 4, Colleague}, {test::AclGroupObj, 0},
      {test::AclMask, 4}, {test::AclOther, 0}},
     "",
     {{test::AclUserObj, 6}, {test::AclGroupObj, 0}, {test::AclMask, 4}, {test::AclOther, 0}}},
    {"shared with two groups",
     {{test::AclUserObj, 6}, {test::AclGroupObj, 0}, {test::AclGroup, 6, Other}, {test::AclGroup, 4, Colleague},
      {test::AclMask, 6}, {test::AclOther, 0}},
     "",
     {{test::AclUserObj, 6}, {test::AclGroupObj, 0}, {test::AclMask, 6}, {test::AclOther, 0}}},
    {"closed to two colleagues",
     {{test::AclUserObj, 6}, {test::AclUser, 0, Other}, {test::AclUser, 0, Colleague}, {test::AclGroupObj, 4},
      {test::AclMask, 4}, {test::AclOther, 4}},
     "its ACL names users or groups unknown here (outside this sandbox), and without them the new file would be "
     "readable by more users",
     {}},
  };
  const fs::path folder = m_Dir / "sandbox";
  fs::create_directories(folder);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = (folder / "shared.axtarget").string();
    test::WriteFile(path, "old");
    const std::string acl = test::AclBytes(c.acl);
    ASSERT_EQ(lsetxattr(path.c_str(), test::AccessAcl, acl.data(), acl.size(), 0), 0);
    const auto before = FileAccess::Of(path);
    ASSERT_TRUE(before);
    std::string why;
    const std::string message = SaveApart(m_Surface, path, false, [&why] {
      why = test::EnterUserNamespace();
      return why.empty();
    });
    if (message == "could not prepare the child")
      GTEST_SKIP() << "a sandbox cannot be played here: " << why;
    if (std::string(c.refused).empty())
    {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::ReadFile(path), "written by Writer");
      EXPECT_EQ(test::AttributeOf(path), test::AclBytes(c.kept));
    }
    else
    {
      EXPECT_EQ(message, "Could not save \"" + path + "\": " + c.refused);
      EXPECT_EQ(test::ReadFile(path), "old");
      EXPECT_EQ(test::AttributeOf(path), acl);
    }
    const auto after = FileAccess::Of(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->mode, before->mode);
    EXPECT_FALSE(FileAccess::LetsMoreIn(*after, *before, ::geteuid()));
    EXPECT_EQ(test::Names(folder), std::vector<std::string>{"shared.axtarget"});
  }
}

// A folder's default ACL gives new files its entries; a file saved over one without an ACL
// takes none of them: the colleague the folder names may not read it, as before.
TEST_F(SaveTargetsTest, AFileWithoutAnAclTakesNoneFromItsFolder)
{
  if (!Superuser())
    GTEST_SKIP() << "playing another user takes the superuser";
  const fs::path folder = UserFolder("defaults");
  const std::string defaults =
    test::AclBytes({{test::AclUserObj, 7}, {test::AclUser, 5, Colleague}, {test::AclGroupObj, 5}, {test::AclMask, 5},
                    {test::AclOther, 5}});
  ASSERT_EQ(lsetxattr(folder.c_str(), DefaultAcl, defaults.data(), defaults.size(), 0), 0);
  for (const mode_t mode : {0600, 0640})
  {
    const std::string path = UserFile(folder / "plain.axtarget", mode);
    // Made here, it took the folder's entries too.
    ASSERT_EQ(lremovexattr(path.c_str(), test::AccessAcl), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(SaveApart(m_Surface, path, true), "");
    EXPECT_EQ(test::AttributeOf(path), "") << std::oct << mode;
    EXPECT_EQ(ModeOf(path) & 07777, mode);
  }
}

// On a file system that refuses to change owners, permissions and ACLs, a save over a file
// goes on where the new file lets no one in whom the old one shut out, and is refused, leaving
// the old file, where it would be readable by more users.
TEST_F(SaveTargetsTest, WhereTheFileSystemRefusesPermissionsASaveGoesOnOnlyWhenNoWider)
{
  if (!Superuser())
    GTEST_SKIP() << "playing another user takes the superuser";
  const fs::path folder = UserFolder("refusing");
  const auto refusing = [] { return test::RefusePermissionChanges(); };
  const std::string colleague = test::SharedWithColleague();
  const struct
  {
    const char* what;
    mode_t mode;
    std::string acl;
    mode_t umask;
    const char* refused; // "" when saved
    mode_t saved;
  } cases[] = {
    {"the writer's file over a readable one", 0644, "", 022, "", 0644},
    {"a narrower file over a readable one", 0644, "", 077, "", 0600},
    {"a wider file over a private one", 0600, "", 022, "would be readable by more users", 0600},
    {"a private file over a private one", 0600, "", 077, "", 0600},
    {"the writer's file over one shared through an ACL", 0600, colleague, 022, "would be readable by more users", 0640},
    {"a private file over one shared through an ACL", 0600, colleague, 077, "", 0600},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = UserFile(folder / "kept.axtarget", c.mode);
    if (!c.acl.empty())
    {
      ASSERT_EQ(lsetxattr(path.c_str(), test::AccessAcl, c.acl.data(), c.acl.size(), 0), 0);
    }
    const std::string message = SaveApart(m_Surface, path, true, [&] {
      ::umask(c.umask);
      return refusing();
    });
    if (std::string(c.refused).empty())
    {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::ReadFile(path), "written by Writer");
      EXPECT_EQ(test::AttributeOf(path), "") << "no ACL could be given";
    }
    else
    {
      EXPECT_NE(message.find("Could not save \"" + path + "\": "), std::string::npos) << message;
      EXPECT_NE(message.find(c.refused), std::string::npos) << message;
      EXPECT_EQ(test::ReadFile(path), "old");
      EXPECT_EQ(test::AttributeOf(path), c.acl);
    }
    EXPECT_EQ(ModeOf(path) & 07777, c.saved) << std::oct << (ModeOf(path) & 07777);
    EXPECT_EQ(test::Names(folder), std::vector<std::string>{"kept.axtarget"});
  }
  // A new file is saved as ever.
  EXPECT_EQ(SaveApart(m_Surface, (folder / "new.axtarget").string(), true, refusing), "");
}

// A save through a symbolic link writes into the file the link leads to, takes that file's
// place and who may read it, and the link stays; the link's folder gets nothing else.
TEST_F(SaveTargetsTest, ASaveThroughALinkWritesIntoTheLinkedFile)
{
  const fs::path data = m_Dir / "data" / "private";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  const fs::path home = m_Dir / "home";
  fs::create_directories(home);
  const auto image = NoiseImage();
  const struct
  {
    const char* what;
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // name in home, what it holds
    const char* file; // the linked file, in data
  } cases[] = {
    {"an absolute link", "current.axtarget", {{"current.axtarget", (data / "project.axtarget").string()}},
     "project.axtarget"},
    {"a relative link", "current.axtarget", {{"current.axtarget", "../data/private/project.axtarget"}},
     "project.axtarget"},
    {"a link to a link", "current.axtarget",
     {{"current.axtarget", "middle.axtarget"}, {"middle.axtarget", (data / "project.axtarget").string()}},
     "project.axtarget"},
    {"an image with its data file", "scan.nhdr", {{"scan.nhdr", (data / "t1.nhdr").string()}}, "t1.nhdr"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string file = (data / c.file).string();
    test::WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    for (const auto& [name, destination] : c.links)
      fs::create_symlink(destination, home / name);
    const std::string link = (home / c.name).string();
    const bool isImage = fs::path(c.name).extension() == ".nhdr";
    IOUtil::Save(isImage ? static_cast<const BaseData*>(image.GetPointer()) : m_Surface.GetPointer(), link);

    for (const auto& [name, destination] : c.links)
    {
      EXPECT_TRUE(fs::is_symlink(home / name)) << name;
      EXPECT_EQ(fs::read_symlink(home / name).string(), destination);
    }
    EXPECT_EQ(ModeOf(file) & 07777, 0640u);
    if (isImage)
    {
      // (Read from beside the data file: a reader looks for it beside the header's name.)
      EXPECT_TRUE(test::SameVoxels(IOUtil::Load<Image>(file), image));
      EXPECT_EQ(test::Names(data), (std::vector<std::string>{"t1.nhdr", "t1.raw.gz"}));
    }
    else
    {
      EXPECT_EQ(test::ReadFile(file), "written by Writer");
      EXPECT_EQ(test::Names(data), std::vector<std::string>{c.file});
    }
    std::vector<std::string> links;
    for (const auto& link : c.links)
      links.push_back(link.first);
    std::sort(links.begin(), links.end());
    EXPECT_EQ(test::Names(home), links) << "only the links stand in their folder";
    fs::remove_all(home);
    fs::create_directories(home);
    for (const auto& name : test::Names(data))
      fs::remove(data / name);
  }
}

// A link to no file: the save makes the file the link names where its folder is there, and
// else refuses naming the link, as it refuses links that lead in a circle; the links stay.
TEST_F(SaveTargetsTest, ALinkToNoFileGetsItsFileOrARefusalNamingIt)
{
  fs::create_directories(m_Dir / "data");
  const std::string dangling = Path("dangling.axtarget");
  fs::create_symlink("data/made.axtarget", dangling);
  IOUtil::Save(m_Surface, dangling);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(test::ReadFile(Path("data/made.axtarget")), "written by Writer");

  const auto refused = test::MakeLinksToNowhere(m_Dir, ".axtarget");
  const std::vector<std::string> before = test::Names(m_Dir);
  for (const auto& c : refused)
  {
    try
    {
      IOUtil::Save(m_Surface, c.link);
      ADD_FAILURE() << "saved through " << c.link;
    }
    catch (const Exception& e)
    {
      EXPECT_EQ(std::string(e.what()), "Could not save \"" + c.link + "\": " + c.reason);
    }
    EXPECT_TRUE(fs::is_symlink(c.link));
  }
  EXPECT_EQ(test::Names(m_Dir), before);
}

// In a folder that is sticky and that others may write (as /tmp), a save follows a link only
// when the user or the folder's owner owns it, as the system's protected links allow, whatever
// the machine's own setting: another user's link, to the user's file or to a name not there
// yet, on the path or on the way, is refused naming it, and nothing it names changes.
TEST_F(SaveTargetsTest, ASaveFollowsNoLinkOfAnotherUserInAFolderOthersMayWrite)
{
  if (!Superuser())
    GTEST_SKIP() << "links of other users are made by the superuser";
  const fs::path home = UserFolder("home");
  const std::string thesis = UserFile(home / "thesis.axtarget", 0600, PlainUser::OwnGroup);
  const std::string other = "a link of another user's in a folder others may write, which a save does not follow";
  const struct
  {
    const char* what;
    mode_t mode;      // of the shared folder
    uid_t folderOwner;
    uid_t linkOwner;  // of the link "shared/result.axtarget" to the thesis
    const char* save; // the path saved to, under the test's folder
    const char* refusal; // "" when saved into the thesis
  } cases[] = {
    {"another user's link", 01777, 0, Colleague, "shared/result.axtarget", "it is "},
    {"the user's own link", 01777, 0, PlainUser::Id, "shared/result.axtarget", ""},
    {"a link of the folder's owner", 01777, Colleague, Colleague, "shared/result.axtarget", ""},
    {"another user's link in a folder that is not sticky", 0777, 0, Colleague, "shared/result.axtarget", ""},
    {"another user's link in a sticky folder others may not write", 01775, 0, Colleague, "shared/result.axtarget",
     ""},
    {"the user's link to another user's link", 01777, 0, Colleague, "home/mine.axtarget",
     "it leads through \"shared/result.axtarget\", "},
    {"another user's link to a folder", 01777, 0, Colleague, "shared/folder/thesis.axtarget",
     "it leads through \"shared/folder\", "},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const fs::path shared = m_Dir / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    const auto link = [&](const fs::path& to, const fs::path& at, uid_t owner) {
      fs::create_symlink(to, at);
      EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    link(thesis, shared / "result.axtarget", c.linkOwner);
    link(home, shared / "folder", c.linkOwner);
    link(shared / "result.axtarget", home / "mine.axtarget", PlainUser::Id);
    const std::vector<std::string> sharedNames = test::Names(shared), homeNames = test::Names(home);

    const std::string path = (m_Dir / c.save).string();
    const std::string message = SaveApart(m_Surface, path, true);
    if (std::string(c.refusal).empty())
    {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::ReadFile(thesis), "written by Writer");
    }
    else
    {
      std::string refusal = c.refusal;
      if (const auto at = refusal.find("\"shared/"); at != std::string::npos)
        refusal.insert(at + 1, m_Dir.string() + "/");
      EXPECT_EQ(message, "Could not save \"" + path + "\": " + refusal + other);
      EXPECT_EQ(test::ReadFile(thesis), "old");
    }
    EXPECT_EQ(ModeOf(thesis) & 07777, 0600u);
    EXPECT_EQ(test::Names(shared), sharedNames);
    EXPECT_EQ(test::Names(home), homeNames);
    test::WriteFile(thesis, "old");
    fs::remove_all(shared);
    fs::remove(home / "mine.axtarget");
  }

  // A link to a name not there yet makes no file where it leads.
  const fs::path shared = m_Dir / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(home / "new.axtarget", shared / "new.axtarget");
  ASSERT_EQ(::lchown((shared / "new.axtarget").c_str(), Colleague, Colleague), 0);
  EXPECT_EQ(SaveApart(m_Surface, (shared / "new.axtarget").string(), true),
            "Could not save \"" + (shared / "new.axtarget").string() + "\": it is " + other);
  EXPECT_EQ(test::Names(home), std::vector<std::string>{"thesis.axtarget"});
  EXPECT_EQ(test::Names(shared), std::vector<std::string>{"new.axtarget"});
}

// In a sticky folder (as /tmp) the system lets only a file's owner, the folder's owner or the
// superuser replace the file: a save over another user's file there is refused before the new
// file takes that file's access, and the file stays.
TEST_F(SaveTargetsTest, ASaveOverAnotherUsersFileInAStickyFolderIsRefused)
{
  if (!Superuser())
    GTEST_SKIP() << "files of other users are made by the superuser";
  const struct
  {
    const char* what;
    mode_t mode;
    uid_t folderOwner;
    bool refused;
  } cases[] = {
    {"a sticky folder others may write", 01777, 0, true},
    {"a sticky folder of the user's", 01777, PlainUser::Id, false},
    {"a folder others may write that is not sticky", 0777, 0, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const fs::path shared = m_Dir / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    const std::string path = (shared / "result.axtarget").string();
    test::WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), Colleague, Colleague), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const std::string message = SaveApart(m_Surface, path, true);
    if (c.refused)
    {
      EXPECT_EQ(message, "Could not save \"" + path +
                           "\": it is another user's file in a sticky folder, which only they may replace");
      EXPECT_EQ(test::ReadFile(path), "old");
    }
    else
    {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::ReadFile(path), "written by Writer");
    }
    EXPECT_EQ(test::Names(shared), std::vector<std::string>{"result.axtarget"});
    fs::remove_all(shared);
  }
}

// Into a folder that is not there or that the user may not write, no format is saved and every
// one is refused naming the folder (the toolkit's NIfTI writer only prints a message there).
// The superuser, who may write into any folder, plays the plain user in a folder of its own;
// any other user meets a folder of theirs without write permission.
TEST_F(SaveTargetsTest, ASaveIntoAFolderTheUserMayNotWriteIsRefusedNamingIt)
{
  const fs::path closed = m_Dir / "colleague";
  fs::create_directories(closed);
  ::chmod(m_Dir.c_str(), 0755);
  if (!Superuser())
  {
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  }
  const fs::path missing = m_Dir / "missing";
  const auto image = NoiseImage();
  const auto sphere = FineSphere();
  for (const char* name : {"t1.nii", "t1.nii.gz", "t1.nrrd", "t1.nhdr", "t1.mha", "t1.mhd", "surface.vtk", "surface.vtp",
                           "surface.stl", "any.axtarget"})
  {
    const bool isImage = std::string(name).compare(0, 3, "t1.") == 0;
    const BaseData* data = isImage ? static_cast<const BaseData*>(image.GetPointer())
                                   : std::string(name) == "any.axtarget" ? m_Surface.GetPointer()
                                                                           : sphere.GetPointer();
    for (const fs::path& folder : {closed, missing})
    {
      SCOPED_TRACE(std::string(name) + " in " + folder.filename().string());
      const std::string message = SaveApart(data, (folder / name).string(), Superuser());
      const std::string expected =
        "Could not save \"" + (folder / name).string() + "\": " +
        (folder == missing ? "the folder \"" + folder.string() + "\" does not exist"
                           : "no file can be made in the folder \"" + folder.string() + "\" (Permission denied)");
      EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(test::Names(closed), std::vector<std::string>{});
  }
  ::chmod(closed.c_str(), 0755);
}

// Onto a full disk (here: a limit on the size of the files the process writes), every format
// is refused and the file it was to replace stays; the NIfTI and MetaImage writers of the
// toolkit only print a message there.
TEST_F(SaveTargetsTest, ASaveThatCouldNotWriteItsWholeFileIsRefused)
{
  const auto image = NoiseImage();
  const auto sphere = FineSphere();
  const fs::path folder = m_Dir / "full";
  fs::create_directories(folder);
  const auto fullDisk = [] {
    const rlimit limit{64 * 1024, 64 * 1024};
    return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  for (const char* name : {"t1.nii", "t1.nii.gz", "t1.nrrd", "t1.nhdr", "t1.mha", "t1.mhd", "surface.vtk",
                           "surface.vtp", "surface.stl"})
  {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    test::WriteFile(path, "precious");
    const bool isImage = std::string(name).compare(0, 3, "t1.") == 0;
    const std::string message = SaveApart(
      isImage ? static_cast<const BaseData*>(image.GetPointer()) : sphere.GetPointer(), path, false, fullDisk);
    EXPECT_NE(message, "");
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(test::ReadFile(path), "precious");
    EXPECT_EQ(test::Names(folder), std::vector<std::string>{name});
    fs::remove(path);
  }
}

// Onto a real full disk (a small file system, mounted in a child process), every format is
// refused saying so in the system's words and naming the user's file, which stays, and nothing
// is left beside it: whether the disk fills while the file is written, is full but for the
// staging folder's lock, or is full to its last block (no staging folder can be made).
TEST_F(SaveTargetsTest, ASaveOntoAFullDiskSaysSoNamingTheFile)
{
  const auto image = NoiseImage();
  const auto sphere = FineSphere();
  const fs::path disk = m_Dir / "disk";
  fs::create_directories(disk);
  const struct
  {
    const char* what;
    std::optional<std::size_t> left;
  } fillings[] = {{"fills while written", std::nullopt}, {"room for the lock", 4096}, {"full", 0}};
  for (const char* name : {"t1.nii", "t1.nii.gz", "t1.nrrd", "t1.nhdr", "t1.mha", "t1.mhd", "surface.vtk",
                           "surface.vtp", "surface.stl"})
    for (const auto& filling : fillings)
    {
      SCOPED_TRACE(std::string(name) + ", " + filling.what);
      const bool isImage = std::string(name).compare(0, 3, "t1.") == 0;
      const BaseData* data = isImage ? static_cast<const BaseData*>(image.GetPointer()) : sphere.GetPointer();
      const test::FullDiskSave save =
        test::SaveOntoFullDisk(disk, name, 256 * 1024, filling.left,
                               [&](const std::string& path) { IOUtil::Save(data, path); });
      if (!save.skipped.empty())
        GTEST_SKIP() << save.skipped;
      ASSERT_EQ(save.ended, "");
      EXPECT_EQ(save.message, "Could not save \"" + (disk / "folder" / name).string() +
                                "\": the disk is full (No space left on device)");
      EXPECT_EQ(save.replaced, "precious");
      EXPECT_EQ(save.names, std::vector<std::string>{name});
    }
}

// The system's errors for a full disk (no space, or the user's quota used up) and no others are
// worded as one.
TEST_F(SaveTargetsTest, AFullDiskIsNoSpaceOrNoQuotaLeft)
{
  const struct
  {
    int error;
    bool full;
    const char* reason;
  } errors[] = {{ENOSPC, true, "the disk is full (No space left on device)"},
                {EDQUOT, true, "the disk is full (Disk quota exceeded)"},
                {EFBIG, false, ""},
                {EIO, false, ""},
                {0, false, ""}};
  for (const auto& entry : errors)
  {
    SCOPED_TRACE(entry.error);
    EXPECT_EQ(FullDisk::Is(entry.error), entry.full);
    if (entry.full)
    {
      EXPECT_EQ(FullDisk::Reason(entry.error), entry.reason);
    }
  }
}

namespace
{
  // Starts a child that saves into the folder and is killed while its writer writes; what it
  // left there, sorted.
  std::vector<std::string> KillASaveWhileItWrites(test::ConfigurableWriter& writer, const BaseData* data,
                                                  const fs::path& folder)
  {
    int written[2];
    if (pipe(written) != 0)
      return {};
    const pid_t child = fork();
    if (child == 0)
    {
      close(written[0]);
      writer.onWrite = [&](const std::string&) {
        (void)!write(written[1], "w", 1);
        pause();
      };
      try
      {
        IOUtil::Save(data, (folder / "killed.axtarget").string());
      }
      catch (...)
      {
      }
      _exit(0);
    }
    close(written[1]);
    char byte = 0;
    const bool writing = read(written[0], &byte, 1) == 1;
    close(written[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return writing ? test::Names(folder) : std::vector<std::string>{};
  }
}

// A save killed while it writes leaves its staging folder and the lock beside it; the next save
// into that folder removes them, and only what it can tell a save made: a folder of the user's
// so named without its lock, one beside a lock that holds another mark, and one whose save
// still runs stay. So too where an exclusive lock needs the file open for writing (NFS).
TEST_F(SaveTargetsTest, TheNextSaveIntoAFolderRemovesWhatKilledSavesLeftThere)
{
  for (const bool byteRangeLocks : {false, true})
  {
    SCOPED_TRACE(byteRangeLocks ? "locks as NFS makes them" : "local locks");
    const fs::path folder = m_Dir / (byteRangeLocks ? "nfs" : "work");
    fs::create_directories(folder);
    const std::vector<std::string> left = KillASaveWhileItWrites(m_Writer, m_Surface, folder);
    ASSERT_EQ(left.size(), 2u) << "the killed save's folder and its lock";
    EXPECT_EQ(left[0].compare(0, 6, ".save-"), 0);
    EXPECT_EQ(left[1], left[0] + ".lock");
    EXPECT_TRUE(fs::is_directory(folder / left[0]));
    EXPECT_TRUE(fs::exists(folder / left[0] / "killed.axtarget"));

    // The user's own: a folder without a lock, a lock holding something else, and a save still
    // running (a process holding its lock).
    fs::create_directories(folder / ".save-0123456789abcdef" / "mine");
    fs::create_directories(folder / ".save-00000000000000aa");
    test::WriteFile((folder / ".save-00000000000000aa.lock").string(), "my notes\n");
    fs::create_directories(folder / ".save-00000000000000bb");
    test::WriteFile((folder / ".save-00000000000000bb.lock").string(), "mitk save folder 00000000000000bb\n");
    const int running = open((folder / ".save-00000000000000bb.lock").c_str(), O_RDWR);
    const pid_t holder = fork();
    if (holder == 0)
    {
      flock(running, LOCK_EX);
      pause();
      _exit(0);
    }
    close(running);
    for (int wait = 0; wait < 500; ++wait)
    {
      const int probe = open((folder / ".save-00000000000000bb.lock").c_str(), O_RDWR);
      const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
      close(probe);
      if (held)
        break;
      usleep(10000);
    }

    const std::string saved = SaveApart(m_Surface, (folder / "next.axtarget").string(), false,
                                        [&] { return !byteRangeLocks || test::PlayByteRangeLocks(); });
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(saved, "");
    EXPECT_EQ(test::Names(folder), (std::vector<std::string>{".save-00000000000000aa", ".save-00000000000000aa.lock",
                                                      ".save-00000000000000bb", ".save-00000000000000bb.lock",
                                                      ".save-0123456789abcdef", "next.axtarget"}));
    EXPECT_TRUE(fs::exists(folder / ".save-0123456789abcdef" / "mine"));
  }
}
