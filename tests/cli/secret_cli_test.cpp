#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "cli/command.h"
#include "cli_test_support.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/secret.h"
#include "support/process_state.h"
#include "support/temp_folder.h"

using clitest::run;

// Encoding for the files others rely on reads its text from standard input
// too; nothing decodes a stored secret any more.
TEST(Cli, EncodeSecretTakesStandardInputAndNothingDecodes) {
  const clitest::Outcome fromInput = clitest::run({"encode-secret", "-"}, "010-1234-5678\n");
  ASSERT_EQ(fromInput.status, 0) << fromInput.err;
  EXPECT_EQ(base::decodeSecret(fromInput.out.substr(0, fromInput.out.size() - 1)), "010-1234-5678");
  std::string out, err;
  EXPECT_EQ(run({"decode-secret", fromInput.out}, out, err), 2);
  EXPECT_EQ(run({"no-such-command"}, out, err), 2);
  EXPECT_NE(err.find("unknown command"), std::string::npos);
}

// google-client: the id in the settings file, the secret (from standard
// input, never an argument) in the keyring, and "show" never prints it.
TEST(Cli, GoogleClientIsSetUpFromStandardInputAndShownWithoutItsSecret) {
  const testsupport::TempFolder home;
  testsupport::ScopedEnvironment environment;
  environment.set("DAYBOOK_HOME", home.path());
  environment.unset("DAYBOOK_OAUTH_CLIENT_ID");
  const std::string id = "123456789012-abcdefghij.apps.googleusercontent.com";

  clitest::Outcome bad = clitest::run({"google-client", "set", "--id", "not-a-client"}, "GOCSPX-secret\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("형식"), std::string::npos) << bad.err;
  EXPECT_EQ(clitest::run({"google-client", "set", "--id", id, "GOCSPX-secret"}).status, 2) << "no secret argument";

  const clitest::Outcome set = clitest::run({"google-client", "set", "--id", id}, "GOCSPX-secret\n");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(base::IniFile(home.file("daybook.ini")).readString("Google", "ClientId"), id);
  EXPECT_EQ(base::readBytes(home.file("daybook.ini")).value_or("").find("GOCSPX"), std::string::npos);

  const clitest::Outcome shown = clitest::run({"google-client", "show"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("client_id\t" + id), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("키링"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("GOCSPX"), std::string::npos);
}
