// -o replaces an existing file only where the shell's '>' could write it and the final rename
// will work, and it is refused before anything is converted; a replacement keeps the old file's
// access control list and user attributes, and one whose permissions or attributes cannot be set
// fails and leaves the old file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The user a test runs the command as, to meet permissions as a normal user does: `nobody` when
// the tests run as root (whom no permission stops), else the test's own user. Nullopt in `user`
// means the test's user; false when that cannot be arranged.
bool NormalUser(std::optional<RunAs>& user, std::string& whyNot) {
  if (geteuid() != 0) return true;
  user = Nobody(whyNot);
  return user.has_value();
}

// A file of the command's own user, read-only: '>' refuses it, and so does -o.
TEST(ReplacingFiles, OwnReadOnlyFileIsRefused) {
  std::optional<RunAs> user;
  std::string whyNot;
  if (!NormalUser(user, whyNot)) GTEST_SKIP() << whyNot;
  const WorkFolder work;
  ASSERT_EQ(chmod(work.Path().c_str(), 0777), 0);
  const fs::path output = work.Write("ro.txt", "old");
  if (user) {
    ASSERT_EQ(chown(output.c_str(), user->user, user->group), 0);
  }
  ASSERT_EQ(chmod(output.c_str(), 0444), 0);

  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "ro.txt"}), work.Path(), Launch{.runAs = user});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: ro.txt: not replaced: the file is read-only (as '>' would, the command "
                        "writes only a writable file)\n");
  EXPECT_EQ(ReadWholeFile(output), "old");
  EXPECT_EQ(ModeOf(output), 0444u);
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

// In a sticky folder such as /tmp, only the file's owner, the folder's owner and root may
// replace a file, even one that anybody may write: the command says so before converting,
// instead of failing at the rename after it.
struct StickyCase {
  std::string name;
  bool fileOfTheCommandsUser;  // otherwise root's, writable for everyone
  int exitCode;
  std::string content;  // of the file after the run
  std::string err;
};

void PrintTo(const StickyCase& c, std::ostream* out) { *out << c.name; }

class InStickyFolder : public testing::TestWithParam<StickyCase> {};

TEST_P(InStickyFolder, OnlyTheOwnersFileIsReplaced) {
  const StickyCase& c = GetParam();
  std::string whyNot;
  const std::optional<RunAs> nobody = Nobody(whyNot);
  if (!nobody) GTEST_SKIP() << whyNot;
  const WorkFolder work;
  const fs::path output = work.Write("sticky/out.txt", "old");
  ASSERT_EQ(chmod((work.Path() / "sticky").c_str(), 01777), 0);
  ASSERT_EQ(chmod(output.c_str(), 0666), 0);
  if (c.fileOfTheCommandsUser) {
    ASSERT_EQ(chown(output.c_str(), nobody->user, nobody->group), 0);
  }

  const CommandResult result = RunV6conv(With({"--reverse", "-o", "sticky/out.txt"}), work.Path(),
                                         Launch{.input = "new", .runAs = nobody});

  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(ReadWholeFile(output), c.content);
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Owners, InStickyFolder,
    testing::Values(StickyCase{"AnotherUsersFileIsRefusedBeforeConverting", false, 1, "old",
                               "v6conv: error: sticky/out.txt: not replaced: the file belongs to another user, and "
                               "its folder is sticky (only the file's owner, the folder's owner or root may replace "
                               "it)\n"},
                    StickyCase{"OwnFileIsReplaced", true, 0, "new", ""}),
    [](const testing::TestParamInfo<StickyCase>& info) { return info.param.name; });

// Permissions that cannot be set on the new file (fchmod failing, made so by strace) fail the
// run: the temporary file is removed and the old file, or no file, stays.
TEST(ReplacingFiles, PermissionsThatCannotBeSetFailTheRun) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
  const WorkFolder work;
  const fs::path existing = work.Write("old.txt", "old");
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  // LeakSanitizer, in a sanitizer build, cannot work under ptrace: it is turned off there.
  const Launch failingFchmod{.wrapper = {strace.string(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fchmod",
                                         "-e", "inject=fchmod:error=EPERM", "-E", "ASAN_OPTIONS=detect_leaks=0"}};
  if (RunV6conv({"--version"}, work.Path(), failingFchmod).exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }

  for (const std::string output : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(output);
    const CommandResult result = RunV6conv(With({"data/a.dat", "-o", output}), work.Path(), failingFchmod);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "v6conv: error: " + output + ": cannot set the output file's permissions: Operation not permitted\n");
    EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  }
  EXPECT_EQ(ReadWholeFile(existing), "old");
  EXPECT_EQ(ModeOf(existing), 0640u);
  EXPECT_FALSE(fs::exists(work.Path() / "new.txt"));
}

// An extended attribute of `path`; "(none)" where it has none.
std::string AttributeOf(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return "(none)";
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// A POSIX access control list in the kernel's form (system.posix_acl_access): its owner may read
// and write, and so may the user 65534; its group and others may read.
std::string AccessControlList() {
  std::string list;
  const auto add = [&](std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  add(2, 4);  // the format's version
  const std::uint32_t kUndefinedId = 0xFFFFFFFF;
  for (const auto& [tag, permissions, id] : {std::tuple{0x01u, 6u, kUndefinedId}, std::tuple{0x02u, 6u, 65534u},
                                           std::tuple{0x04u, 4u, kUndefinedId}, std::tuple{0x10u, 6u, kUndefinedId},
                                           std::tuple{0x20u, 4u, kUndefinedId}}) {
    add(tag, 2);
    add(permissions, 2);
    add(id, 4);
  }
  return list;
}

// A replaced file keeps its access control list (and so its mode) and its user.* attributes, as
// `sed -i` and `cp --preserve=all` keep them. Where one cannot be set (made so by strace), the
// output fails as a failing fchmod does and the old file stays.
TEST(ReplacingFiles, KeepsAccessControlListAndUserAttributes) {
  const WorkFolder work;
  const fs::path existing = work.Write("old.txt", "old");
  const std::string list = AccessControlList();
  if (setxattr(existing.c_str(), "user.note", "kept", 4, 0) != 0 ||
      setxattr(existing.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
    GTEST_SKIP() << "the file system keeps no user attributes or access control lists: " << std::strerror(errno);
  }
  const mode_t mode = ModeOf(existing);
  const std::string keptList = AttributeOf(existing, "system.posix_acl_access");

  const fs::path strace = "/usr/bin/strace";
  const Launch failingFsetxattr{.input = "newer", .wrapper = {strace.string(), "-f", "-qq", "-o", "/dev/null", "-e",
                                                              "trace=fsetxattr", "-e", "inject=fsetxattr:error=EPERM"}};
  if (fs::exists(strace) && RunV6conv({"--version"}, work.Path(), failingFsetxattr).exitCode == 0) {
    const CommandResult failed = RunV6conv(With({"--reverse", "-o", "old.txt"}), work.Path(), failingFsetxattr);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.rfind("v6conv: error: old.txt: cannot keep the replaced file's extended attribute ", 0), 0u)
        << failed.err;
    EXPECT_EQ(ReadWholeFile(existing), "old");
    EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  }

  const CommandResult result = RunV6conv(With({"--reverse", "-o", "old.txt"}), work.Path(), Launch{.input = "new"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(existing), "new");
  EXPECT_EQ(AttributeOf(existing, "user.note"), "kept");
  EXPECT_EQ(AttributeOf(existing, "system.posix_acl_access"), keptList);
  EXPECT_EQ(ModeOf(existing), mode);
}

}  // namespace
}  // namespace v6conv::Testing
