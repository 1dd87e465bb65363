// Set-up of channels: settings, certificates.

#include <cstdlib>
#include <cstring>

#include "grpc/service.h"
#include "platform/rpc.h"

namespace {

/// Runs what must give no handle and say why in one line, which is returned.
template <class Make>
std::string complaintOf(Make make) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make(), nullptr);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(line, std::string("tarn_platform_grpc: ") + TarnGrpc_lastError() + '\n');
  return TarnGrpc_lastError();
}

void* handle(void* opt = nullptr) {
  return RPC_GetRpcInvoke(&g_stServerAddr_MqcFesIntf, opt);
}

using GrpcSetup = ServiceTest;

TEST_F(GrpcSetup, EnvironmentThatMakesNoSenseIsRefusedInOneLine) {
  std::ofstream(dir / "empty.pem");
  std::ofstream(dir / "key.pem") << "-----BEGIN PRIVATE KEY-----\n";
  const std::string empty = dir / "empty.pem", key = dir / "key.pem", missing = dir / "none.pem";
  const std::string number = "not a whole number from 1 to ";
  struct Row {
    std::string variable, value, complaint;
  };
  const Row rows[] = {
      {"TARGET", "", "TARN_GRPC_TARGET is empty"},
      {"DEADLINE_MS", "0", number + "3600000"},
      {"DEADLINE_MS", "3600001", "TARN_GRPC_DEADLINE_MS is '3600001'"},
      {"DEADLINE_MS", "10s", number},
      {"DEADLINE_MS", "", "TARN_GRPC_DEADLINE_MS is ''"},
      {"DEADLINE_MS", "-1", number},
      {"DEADLINE_MS", "4294967297", number},
      {"MAX_IN_FLIGHT", "100001", number + "100000"},
      {"MAX_IN_FLIGHT", " 5", number},
      {"FULL", "2", "TARN_GRPC_FULL is '2', not a whole number from 0 to 1"},
      {"WAIT", "yes", "TARN_GRPC_WAIT is 'yes'"},
      {"CA", missing, "TARN_GRPC_CA is '" + missing + "': No such file"},
      {"CA", dir, "Is a directory"},
      {"CA", empty, "has no line with BEGIN CERTIFICATE"},
      {"CERT", key, "has no line with BEGIN CERTIFICATE"},
      {"KEY", key, "TARN_GRPC_CERT is missing"},
      {"SERVER_NAME", "mqc.test", "TARN_GRPC_CA is missing"},
  };
  EXPECT_EQ(complaintOf([] { return handle(); }).find("TARN_GRPC_TARGET is missing"), 0u);
  for (const Row& row : rows) {
    const std::string variable = "TARN_GRPC_" + row.variable;
    setenv("TARN_GRPC_TARGET", target.c_str(), 1);
    setenv(variable.c_str(), row.value.c_str(), 1);
    const std::string complaint = complaintOf([] { return handle(); });
    EXPECT_NE(complaint.find(row.complaint), std::string::npos) << complaint;
    unsetenv(variable.c_str());
  }
  setenv("TARN_GRPC_TARGET", target.c_str(), 1);
  EXPECT_NE(handle(), nullptr) << "a failed set-up is forgotten";
  EXPECT_EQ(handle(), handle());
  unsetenv("TARN_GRPC_TARGET");
}

TEST_F(GrpcSetup, OptionsThatMakeNoSenseAreRefusedInOneLine) {
  const char* const to = target.c_str();
  const std::pair<TarnGrpcOptions, const char*> rows[] = {
      {{}, "target is missing"},
      {{.target = to, .deadlineMs = 3'600'001}, "deadlineMs is '3600001'"},
      {{.target = to, .full = 2}, "full is '2'"},
      {{.target = to, .serverName = "mqc.test"}, "ca is missing"},
  };
  for (const auto& row : rows) {
    const std::string complaint = complaintOf([&] { return TarnGrpc_open(&row.first); });
    EXPECT_EQ(complaint.find(row.second), 0u) << complaint;
  }
  EXPECT_EQ(complaintOf([] { return TarnGrpc_open(nullptr); }), "no options");
  int stranger = 0;
  EXPECT_EQ(complaintOf([&] { return handle(&stranger); }), "opt does not come from TarnGrpc_open");
  EXPECT_EQ(call(&stranger), TARN_STATUS_INVALID);
  EXPECT_EQ(oneway(&stranger), TARN_STATUS_INVALID);
}

TEST_F(GrpcSetup, CertificatesAreAskedOfBothSides) {
  ASSERT_EQ(exitStatus(start({SERVICE_DIR "/certificates.sh", dir})), 0);
  std::filesystem::current_path(dir);
  const TarnGrpcOptions good = {
      .ca = "ca.crt", .cert = "client.crt", .key = "client.key", .serverName = "mqc.test"};
  TarnGrpcOptions wrongCa = good, wrongClient = good, noClient = good, wrongName = good;
  wrongCa.ca = "stranger.crt";
  wrongClient.cert = "forged.crt";
  wrongClient.key = "forged.key";
  noClient.cert = noClient.key = nullptr;
  wrongName.serverName = "other.test";
  const u32 unavailable = TARN_GRPC_TRANSPORT + 14;

  serve("3", "service");
  EXPECT_EQ(call(open(good)), 3u) << TarnGrpc_lastError();
  for (const TarnGrpcOptions& wrong : {wrongCa, wrongClient, noClient, wrongName, {}}) {
    EXPECT_EQ(call(open(wrong)), unavailable);
  }
  stop();
  serve("3", "expired");
  EXPECT_EQ(call(open(good)), unavailable);
}

}  // namespace
