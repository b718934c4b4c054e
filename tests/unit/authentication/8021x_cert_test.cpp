// Certificate, key and PAC uploads checked by the real openssl (keys and certificates made at
// test time), their deletion, and moving an interface's files to a new name.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/fake_journal.h"
#include "support/syslog_capture.h"
#include "support/test_util.h"
#include "vornplatform/crypt.h"
#include "vornwireless/authentication/8021x.h"

namespace auth = vornnetwork::authentication;
using vorntest::LogLine;
using vorntest::SyslogCapture;
using vornwireless::utils::ConfigNoSection;

namespace {

const std::string kDir = "/usr/vorn/etc/8021X/";
const std::string kCfg = "/usr/vorn/etc/8021X/cfg-eth0";
const char kSrc[] = "authentication/8021x.cpp";
const std::string kBom = "\xEF\xBB\xBF";

// Keys and certificates made once with the real openssl.
std::string gDir;

std::string F(const std::string& name) { return gDir + "/" + name; }

void Openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = vorntest::Run(argv, "", 120);
  ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
}

class CertEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vorntest::InSandbox());
    // No terminal: openssl must not be able to ask for a pass phrase.
    ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
    setsid();
    gDir = "/run/auth8021x-certs";
    mkdir(gDir.c_str(), 0700);
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", F("ca.key"), "-out",
             F("ca.crt"), "-days", "2", "-subj", "/CN=Test CA"});
    Openssl({"genrsa", "-traditional", "-out", F("user.key"), "2048"});
    Openssl({"req", "-new", "-key", F("user.key"), "-out", F("user.csr"), "-subj", "/CN=user"});
    Openssl({"x509", "-req", "-in", F("user.csr"), "-CA", F("ca.crt"), "-CAkey", F("ca.key"),
             "-CAcreateserial", "-out", F("user.crt"), "-days", "2"});
    Openssl({"genrsa", "-traditional", "-out", F("other.key"), "2048"});
    Openssl({"x509", "-in", F("user.crt"), "-outform", "DER", "-out", F("user.der")});
    Openssl({"rsa", "-in", F("user.key"), "-outform", "DER", "-out", F("user.key.der")});
    Openssl({"rsa", "-in", F("user.key"), "-traditional", "-aes128", "-passout", "pass:secret",
             "-out", F("enc.key")});
    Openssl({"pkey", "-in", F("user.key"), "-out", F("pkcs8.key")});
    Openssl({"dsaparam", "-out", F("dsa.param"), "1024"});
    Openssl({"gendsa", "-out", F("dsa.pk8"), F("dsa.param")});
    Openssl({"pkey", "-in", F("dsa.pk8"), "-traditional", "-out", F("dsa.key")});
    Openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", F("ec.key")});
    ASSERT_NE(vorntest::ReadFile(F("enc.key")).find("ENCRYPTED"), std::string::npos);
    ASSERT_EQ(vorntest::ReadFile(F("pkcs8.key")).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    ASSERT_EQ(vorntest::ReadFile(F("dsa.key")).rfind("-----BEGIN DSA PRIVATE KEY-----", 0), 0u);
    ASSERT_EQ(vorntest::ReadFile(F("ec.key")).rfind("-----BEGIN EC PRIVATE KEY-----", 0), 0u);
    ASSERT_EQ(vorntest::ReadFile(F("user.key")).rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
  }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CertEnv);

std::string Today() {
  auto r = vorntest::Run({"/bin/date", "+%Y/%m/%d"});
  return r.out.substr(0, r.out.find('\n'));
}

// A copy of a fixture that a check may rewrite in place.
std::string Copy(const std::string& name, const std::string& prefix = "") {
  std::string path = "/run/upload-" + name;
  EXPECT_TRUE(vorntest::WriteFile(path, prefix + vorntest::ReadFile(F(name))));
  return path;
}

std::string Stored(const std::string& key) {
  ConfigNoSection cfg;
  EXPECT_EQ(auth::Auth8021XGetConf("eth0", cfg), 0);
  return cfg.GetKeyValue(key);
}

// Every file below /usr/vorn and the scratch path, with its content, for "nothing else touched".
std::string Snapshot() {
  auto r = vorntest::Run({"/bin/sh", "-c",
                          "find /usr/vorn /tmp -type f 2>/dev/null | sort | "
                          "while read -r f; do echo \"== $f\"; md5sum < \"$f\"; done"});
  return r.out;
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorntest::Run({"/bin/rm", "-rf", kDir, "/tmp/8021X"});
    vorntest::Run({"/bin/sh", "-c", "rm -f /usr/vorn/etc/wpa_supplicant.conf.*"});
    vorntest::ClearFakeJournal();
    vorntest::WriteFakeReplies(Json::Value(Json::objectValue));
  }
  void StoreUserCert() {
    ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_USER_CERT, Copy("user.crt")), 0);
    ASSERT_TRUE(vorntest::Exists(kDir + "eth0_user.crt"));
  }
};

// ---------------------------------------------------------------------------------------------
// Good uploads

TEST_F(UploadTest, CaCertificateIsStoredWithItsUpdateTime) {
  std::string src = Copy("ca.crt");
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, src), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0_ca.crt"), vorntest::ReadFile(F("ca.crt")));
  EXPECT_EQ(vorntest::FileMode(kDir), 0755);
  EXPECT_EQ(Stored("ca_cert_update_time"), Today());
  EXPECT_EQ(Stored("enable"), "no");
  EXPECT_FALSE(vorntest::Exists(kDir + ".eth0_ca.crt.new"));
}

TEST_F(UploadTest, UserCertificateAndMatchingRsaKeyAreStoredWithTheirUpdateTimes) {
  StoreUserCert();
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0_user.crt"), vorntest::ReadFile(F("user.crt")));
  EXPECT_EQ(Stored("user_cert_update_time"), Today());
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("user.key")), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0.key"), vorntest::ReadFile(F("user.key")));
  EXPECT_EQ(vorntest::FileMode(kDir + "eth0.key"), 0600);
  EXPECT_EQ(Stored("key_update_time"), Today());
  EXPECT_EQ(Stored("user_cert_update_time"), Today());
  EXPECT_FALSE(vorntest::Exists("/tmp/8021X"));
}

TEST_F(UploadTest, UploadsKeepTheOtherSettings) {
  ConfigNoSection cfg;
  cfg.AddKeyValue("enable", "no");
  cfg.AddKeyValue("eap", "peap");
  cfg.AddKeyValue("identity", "alice");
  vorntest::InstallFake("/sbin/initctl");
  ASSERT_EQ(auth::Auth8021XSetConf("eth0", cfg, false), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), 0);
  EXPECT_EQ(vorntest::ReadFile(kCfg),
            "ca_cert_update_time=" + Today() + "\neap=peap\nenable=no\nidentity=alice\n");
}

TEST_F(UploadTest, CertificateWithBomPassesAndIsStoredWithoutIt) {
  std::string src = Copy("user.crt", kBom);
  // The header check sees the first line with the BOM still in front.
  EXPECT_EQ(auth::checkHeaderType(src.c_str(), "CERTIFICATE", nullptr), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, src), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0_ca.crt"), vorntest::ReadFile(F("user.crt")));
  EXPECT_EQ(vorntest::ReadFile(src), vorntest::ReadFile(F("user.crt")));  // rewritten in place
  EXPECT_EQ(auth::verifyCA(Copy("ca.crt", kBom).c_str()), 0);
}

TEST_F(UploadTest, KeyWithBomMatchesItsCertificate) {
  StoreUserCert();
  std::string key = Copy("user.key", kBom);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, key), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0.key"), vorntest::ReadFile(F("user.key")));
}

TEST_F(UploadTest, PacIsStoredAndTheSettingsStayByteIdentical) {
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), 0);
  std::string before = vorntest::ReadFile(kCfg);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(vorntest::WriteFile("/run/cred.pac", "pac bytes\x01\x02"));
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, "/run/cred.pac"), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0.pac"), "pac bytes\x01\x02");
  EXPECT_EQ(vorntest::ReadFile(kCfg), before);
  // Twice: still whole.
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, "/run/cred.pac"), 0);
  EXPECT_EQ(vorntest::ReadFile(kCfg), before);
  EXPECT_EQ(Stored("ca_cert_update_time"), Today());
}

TEST_F(UploadTest, APathStartingWithADashIsCopiedAsAFile) {
  ASSERT_EQ(chdir("/run"), 0);
  ASSERT_TRUE(vorntest::WriteFile("/run/-r", vorntest::ReadFile(F("ca.crt"))));
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, "-r"), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0.pac"), vorntest::ReadFile(F("ca.crt")));
}

// ---------------------------------------------------------------------------------------------
// The checks' codes

TEST_F(UploadTest, MismatchedKeyGivesMinus6AndIsNotStored) {
  StoreUserCert();
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("other.key")), -6);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "certificate & key is not matching")))
      << log.Dump();
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Verify Crt and Key failed.")));
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
  EXPECT_EQ(Stored("key_update_time"), "");
  EXPECT_FALSE(vorntest::Exists("/tmp/8021X"));
}

TEST_F(UploadTest, DerInputFailsTheUtf8Check) {
  StoreUserCert();
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("user.der")), -4);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("user.key.der")), -4);
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0_ca.crt"));
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
}

TEST_F(UploadTest, EncryptedKeyWithoutATerminalGivesMinus3) {
  StoreUserCert();
  SyslogCapture log;
  std::string key = Copy("enc.key");
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, key), -3);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "get md5 failed key=" + key))) << log.Dump();
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
}

TEST_F(UploadTest, Pkcs8AndEcKeysNameNeitherRsaNorDsaAndGiveMinus7) {
  StoreUserCert();
  for (const char* name : {"pkcs8.key", "ec.key"}) {
    SyslogCapture log;
    std::string key = Copy(name);
    auth::__tag_CYPHER cypher = auth::CYPHER_UNKNOWN;
    EXPECT_EQ(auth::checkHeaderType(key.c_str(), "PRIVATE KEY", &cypher), -7) << name;
    EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, key), -7) << name;
    EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Check Key header failed."))) << log.Dump();
  }
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
}

TEST_F(UploadTest, DsaKeyIsRefusedWithMinus5) {
  StoreUserCert();
  SyslogCapture log;
  std::string key = Copy("dsa.key");
  auth::__tag_CYPHER cypher = auth::CYPHER_UNKNOWN;
  EXPECT_EQ(auth::checkHeaderType(key.c_str(), "PRIVATE KEY", &cypher), 0);
  EXPECT_EQ(cypher, auth::CYPHER_DSA);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, key), -5);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Not Support DSA certificate anymore")));
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
}

TEST_F(UploadTest, RsaKeyHeaderSetsRsa) {
  auth::__tag_CYPHER cypher = auth::CYPHER_UNKNOWN;
  EXPECT_EQ(auth::checkHeaderType(F("user.key").c_str(), "PRIVATE KEY", &cypher), 0);
  EXPECT_EQ(cypher, auth::CYPHER_RSA);
}

TEST_F(UploadTest, KeyWithoutAStoredClientCertificateGivesMinus6) {
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("user.key")), -6);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "No User Certificate"))) << log.Dump();
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
}

TEST_F(UploadTest, WrongHeadersGiveMinus2ForCertificatesAndMinus3ForKeys) {
  StoreUserCert();
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("user.key")), -2);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Check Crt header failed."))) << log.Dump();
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("ca.crt")), -3);
  EXPECT_EQ(auth::checkHeaderType(F("ca.crt").c_str(), "PUBLIC KEY", nullptr), -1);
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0_ca.crt"));
}

TEST_F(UploadTest, EmptyMissingHugeAndGarbageUploadsFailWithTheirCodes) {
  StoreUserCert();
  std::string before = Snapshot();
  ASSERT_TRUE(vorntest::WriteFile("/run/empty.crt", ""));
  ASSERT_TRUE(vorntest::WriteFile("/run/huge.crt", std::string(1 << 20, 'A') + "\n"));
  ASSERT_TRUE(vorntest::WriteFile(
      "/run/huge2.crt", "-----BEGIN CERTIFICATE-----\n" + std::string(256 << 10, 'B') + "\n"));
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 0xff) & 0xff);
  ASSERT_TRUE(vorntest::WriteFile("/run/garbage.crt", garbage));

  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, "/run/empty.crt"), -1);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Read CA file failed"))) << log.Dump();
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, "/run/missing.crt"), -1);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Open CA file failed")));
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, "/run/huge.crt"), -2);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_USER_CERT, "/run/huge2.crt"), -2);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Verify CA failed."))) << log.Dump();
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, "/run/garbage.crt"), -4);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, "/run/garbage.crt"), -4);
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, "/run"), -1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth0_user.crt"), vorntest::ReadFile(F("user.crt")));
}

TEST_F(UploadTest, UnknownTypesAreRefused) {
  for (int type : {-1, 4, 99}) {
    SyslogCapture log;
    EXPECT_EQ(auth::Auth8021XUploadCert("eth0", type, Copy("ca.crt")), -1);
    EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Unknown file, stop uploading.")));
  }
}

TEST_F(UploadTest, BadInterfaceNamesTouchNothing) {
  std::string src = Copy("ca.crt");
  std::string before = Snapshot();
  for (const char* name : {"../etc", "..", "a/b", "", "../../tmp/x"}) {
    for (int type = 0; type <= 3; ++type) {
      EXPECT_EQ(auth::Auth8021XUploadCert(name, type, src), -1) << name;
      EXPECT_EQ(auth::Auth8021XDeleteCert(name, type), -1) << name;
    }
    EXPECT_EQ(auth::Auth8021XChangeInterface("eth0", name), -1) << name;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(UploadTest, AFailedCopyCountsAsDone) {
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), 0);
  std::string before = vorntest::ReadFile(kCfg);
  {
    vorntest::ReadOnlyMount ro(kDir);
    ASSERT_TRUE(ro.ok());
    SyslogCapture log;
    EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_USER_CERT, Copy("user.crt")), 0);
    EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Copy User Crt file fail."))) << log.Dump();
    EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, Copy("user.crt")), -1);
    EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Copy PAC file fail.")));
  }
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0_user.crt"));
  EXPECT_EQ(vorntest::ReadFile(kCfg), before);
}

TEST_F(UploadTest, AMissingDirectoryThatCannotBeMadeFails) {
  vorntest::Run({"/bin/mkdir", "-p", "/usr/vorn/etc"});
  vorntest::ReadOnlyMount ro("/usr/vorn/etc");
  ASSERT_TRUE(ro.ok());
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), -1);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Failed to mkdir [/usr/vorn/etc/8021X/]")))
      << log.Dump();
}

TEST_F(UploadTest, TheScratchFileIsNeverFollowedAsALink) {
  StoreUserCert();
  ASSERT_TRUE(vorntest::WriteFile("/run/victim", "keep me\n"));
  ASSERT_EQ(symlink("/run/victim", "/tmp/8021X"), 0);
  EXPECT_EQ(auth::verifyCrtAndKey(F("user.crt").c_str(), F("user.key").c_str()), 0);
  EXPECT_EQ(vorntest::ReadFile("/run/victim"), "keep me\n");
  EXPECT_FALSE(vorntest::Exists("/tmp/8021X"));
}

TEST_F(UploadTest, VerifyCrtAndKeyCodes) {
  EXPECT_EQ(auth::verifyCrtAndKey(F("user.crt").c_str(), F("user.key").c_str()), 0);
  EXPECT_EQ(auth::verifyCrtAndKey(F("user.crt").c_str(), F("other.key").c_str()), -6);
  EXPECT_EQ(auth::verifyCrtAndKey(F("user.key").c_str(), F("user.key").c_str()), -2);
  EXPECT_EQ(auth::verifyCrtAndKey(F("user.crt").c_str(), F("user.crt").c_str()), -3);
  EXPECT_EQ(auth::verifyCrtAndKey("/run/none.crt", F("user.key").c_str()), -4);
}

// ---------------------------------------------------------------------------------------------
// Deletion

TEST_F(UploadTest, DeleteRemovesTheFileAndClearsItsUpdateTime) {
  StoreUserCert();
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("user.key")), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, Copy("ca.crt")), 0);
  EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", auth::AUTH_FILE_KEY), 0);
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.key"));
  EXPECT_EQ(vorntest::ReadFile(kCfg), "ca_cert_update_time=" + Today() +
                                          "\nenable=no\nkey_update_time=\n"
                                          "user_cert_update_time=" +
                                          Today() + "\n");
  EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", auth::AUTH_FILE_CA_CERT), 0);
  EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", auth::AUTH_FILE_USER_CERT), 0);
  std::string before = vorntest::ReadFile(kCfg);
  EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", auth::AUTH_FILE_PAC), 0);
  EXPECT_EQ(vorntest::ReadFile(kCfg), before);
  EXPECT_EQ(before, "ca_cert_update_time=\nenable=no\nkey_update_time=\nuser_cert_update_time=\n");
  EXPECT_FALSE(vorntest::Exists(kDir + "eth0.pac"));
}

TEST_F(UploadTest, DeletingAMissingFileOrAnUnknownTypeFails) {
  const char* texts[] = {"Remove CA crt file fail.", "Remove User Crt file fail.",
                         "Remove Key file fail.", "Remove PAC file fail."};
  for (int type = 0; type <= 3; ++type) {
    SyslogCapture log;
    EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", type), -1);
    EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, texts[type]))) << log.Dump();
  }
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XDeleteCert("eth0", 7), -1);
  EXPECT_TRUE(log.HasOnce(LOG_ERR, LogLine(kSrc, "Unknown file, stop delete action.")));
}

// ---------------------------------------------------------------------------------------------
// Interface change

TEST_F(UploadTest, ChangeInterfaceMovesFilesButNotThePacAndRewritesTheConfiguration) {
  ASSERT_TRUE(vorntest::InstallFake("/sbin/initctl"));
  StoreUserCert();
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_CA_CERT, Copy("ca.crt")), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_KEY, Copy("user.key")), 0);
  ASSERT_EQ(auth::Auth8021XUploadCert("eth0", auth::AUTH_FILE_PAC, Copy("ca.crt")), 0);
  ConfigNoSection cfg;
  ASSERT_EQ(auth::Auth8021XGetConf("eth0", cfg), 0);
  cfg.AddKeyValue("enable", "yes");
  cfg.AddKeyValue("eap", "tls");
  cfg.AddKeyValue("identity", "user");
  ASSERT_EQ(auth::Auth8021XSetConf("eth0", cfg, false), 0);
  std::string settings = vorntest::ReadFile(kCfg);
  ASSERT_TRUE(vorntest::Exists("/usr/vorn/etc/wpa_supplicant.conf.eth0"));
  vorntest::ClearFakeJournal();

  ASSERT_EQ(auth::Auth8021XChangeInterface("eth0", "eth1"), 0);
  EXPECT_EQ(vorntest::ReadFile(kDir + "cfg-eth1"), settings);
  for (const char* gone : {"cfg-eth0", "eth0_ca.crt", "eth0_user.crt", "eth0.key"}) {
    EXPECT_FALSE(vorntest::Exists(kDir + gone)) << gone;
  }
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth1_ca.crt"), vorntest::ReadFile(F("ca.crt")));
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth1_user.crt"), vorntest::ReadFile(F("user.crt")));
  EXPECT_EQ(vorntest::ReadFile(kDir + "eth1.key"), vorntest::ReadFile(F("user.key")));
  EXPECT_TRUE(vorntest::Exists(kDir + "eth0.pac"));
  EXPECT_FALSE(vorntest::Exists(kDir + "eth1.pac"));
  EXPECT_FALSE(vorntest::Exists("/usr/vorn/etc/wpa_supplicant.conf.eth0"));
  std::string conf = vorntest::ReadFile("/usr/vorn/etc/wpa_supplicant.conf.eth1");
  EXPECT_NE(conf.find("\tca_cert=\"/usr/vorn/etc/8021X/eth1_ca.crt\"\n"), std::string::npos);
  EXPECT_NE(conf.find("\tclient_cert=\"/usr/vorn/etc/8021X/eth1_user.crt\"\n"), std::string::npos);
  EXPECT_NE(conf.find("\tprivate_key=\"/usr/vorn/etc/8021X/eth1.key\"\n"), std::string::npos);
  auto calls = vorntest::FakeCallsTo("/sbin/initctl");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"stop", "8021x-client", "IFACE=eth0"}));
}

TEST_F(UploadTest, ChangeInterfaceWithoutAStoreOrANameDoesNothing) {
  ASSERT_TRUE(vorntest::InstallFake("/sbin/initctl"));
  SyslogCapture log;
  EXPECT_EQ(auth::Auth8021XChangeInterface("", "eth1"), -1);
  EXPECT_EQ(auth::Auth8021XChangeInterface("eth0", ""), -1);
  EXPECT_EQ(log.Matching("No interface name\\.").size(), 2u) << log.Dump();
  EXPECT_EQ(auth::Auth8021XChangeInterface("eth0", "eth1"), 0);
  EXPECT_TRUE(vorntest::FakeCallsTo("/sbin/initctl").empty());
  EXPECT_FALSE(vorntest::Exists(kDir));
}

}  // namespace
