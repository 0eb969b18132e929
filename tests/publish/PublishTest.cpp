// korvelt test --mqtt as a station runs it: a series of units against the
// simulated driver, each record published to a real broker on loopback
// that is stopped in the middle of the series and started again; a
// subscriber sees every record once, in order. And what is refused before
// the driver is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "BrokerPeer.h"
#include "KorveltRun.h"
#include "SimulatedLine.h"
#include "publish/Publisher.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kStation = "台 7";
constexpr const char* kSpooled = "条记录留在发布队列中";

// Identify, and a short run whose speed a stalled rotor fails.
std::string ShortPlan(const fs::path& folder) {
  const fs::path plan = folder / "short.json";
  std::ofstream(plan) << R"({"format": "korvelt-test-plan", "version": 1, "name": "发布", "revision": "A",
    "steps": [{"type": "identify", "name": "型号", "model": "KVB-4815-RS485-S"},
              {"type": "run", "name": "空载", "command": {"mode": "frequency", "frequency": 400, "stop": "normal"},
               "settle": 1, "window": 0.5, "measure": [{"field": "motorSpeed", "stat": "mean", "low": 100, "unit": "RPM"}]}]})";
  return plan.string();
}

sim::DriverOptions Learned() {
  sim::DriverOptions options;
  options.learned = true;
  return options;
}

std::vector<std::string> SpoolFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().front() != '.') names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Publishing, RecordsArriveOnceEachInOrderAcrossABrokerStopAndStart) {
  DataHome data;
  Broker broker(data.Path());
  ASSERT_TRUE(broker.Start());
  Subscriber receiver(broker.Port(), "korvelt/#");
  ASSERT_TRUE(receiver.WaitSubscribed(10s));
  SimulatedLine line(2, Learned());
  const std::string plan = ShortPlan(data.Path());
  const fs::path spool = fs::path(data.Path()) / "korvelt-demo/spool" / kStation;
  // A login in the URL; the broker takes anyone, and no message shows the password.
  const std::string url = "mqtt://station7:pa%40ss-w0rd@127.0.0.1:" + std::to_string(broker.Port());
  std::vector<std::string> ids;
  auto unit = [&](int number, int status) {
    const std::string serial = "KV-" + std::to_string(number);
    const KorveltRun run = RunKorvelt({"--lang", "zh", "--port", "COM2", "--json", "test", plan, "--serial", serial,
                                       "--station", kStation, "--assume-confirmed", "--mqtt", url},
                                      60000);
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(run.err.find("pa@ss"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("w0rd"), std::string::npos) << run.err;
    ids.push_back(run.Json()["id"].get<std::string>());
    return run;
  };

  KorveltRun run = unit(1, 0);
  EXPECT_EQ(run.err.find(kSpooled), std::string::npos) << run.err;
  EXPECT_TRUE(SpoolFiles(spool).empty());

  broker.Stop();
  run = unit(2, 0);
  EXPECT_NE(run.err.find(std::string("1 ") + kSpooled), std::string::npos) << run.err;
  // The broker's absence is the station's problem to report, not the unit's:
  // a failing unit still ends as a failure.
  line.Driver().SetMotorFault(sim::MotorFault::Stall);
  run = unit(3, 1);
  line.Driver().SetMotorFault(sim::MotorFault::None);
  EXPECT_NE(run.err.find(std::string("2 ") + kSpooled), std::string::npos) << run.err;
  ASSERT_EQ(SpoolFiles(spool).size(), 2u);

  // What is not a record in the spool is set aside and said, never sent
  // and never in the way: a record's name with something else in it, and
  // a stray file.
  std::ofstream(spool / "00000000000000000001.json") << "{\"format\": \"korvelt-test-record\", \"id\":";
  std::ofstream(spool / "notes.txt") << "a technician's note";

  ASSERT_TRUE(broker.Start());
  run = unit(4, 0);
  EXPECT_EQ(run.err.find(kSpooled), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("00000000000000000001.json.bad"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("notes.txt.bad"), std::string::npos) << run.err;
  EXPECT_EQ(SpoolFiles(spool), (std::vector<std::string>{"00000000000000000001.json.bad", "notes.txt.bad"}));

  const std::vector<Message> results = receiver.WaitFor("/result", ids.size(), 20s);
  std::vector<std::string> received;
  for (const Message& message : results) {
    EXPECT_EQ(message.topic, std::string("korvelt/") + kStation + "/result");
    const json record = json::parse(message.payload, nullptr, false);
    ASSERT_TRUE(record.is_object()) << message.payload;
    EXPECT_EQ(record["station"], kStation);
    received.push_back(record["id"].get<std::string>());
  }
  EXPECT_EQ(received, ids);

  // The station's state, retained: a newcomer learns it at once.
  Subscriber newcomer(broker.Port(), std::string("korvelt/") + kStation + "/state");
  const std::vector<Message> state = newcomer.WaitFor("/state", 1, 10s);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].payload, "idle");
  EXPECT_TRUE(state[0].retained);
  const std::vector<Message> states = receiver.WaitFor("/state", 1, 1s);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().payload, "idle");
  EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const Message& m) { return m.payload == "testing"; }));
}

// A station whose korvelt dies mid-test shows "offline": the broker sends
// the last will once the connection breaks without a goodbye.
TEST(Publishing, AStationThatDiesShowsOffline) {
  DataHome data;
  Broker broker(data.Path());
  ASSERT_TRUE(broker.Start());
  Subscriber receiver(broker.Port(), "korvelt/+/state");
  ASSERT_TRUE(receiver.WaitSubscribed(10s));
  SimulatedLine line(2, Learned());
  const fs::path plan = fs::path(data.Path()) / "long.json";
  std::ofstream(plan) << R"({"format": "korvelt-test-plan", "version": 1, "name": "长", "revision": "A",
    "steps": [{"type": "run", "name": "50 Hz", "command": {"mode": "frequency", "frequency": 50, "stop": "emergency"},
               "window": 600, "measure": [{"field": "motorSpeed", "stat": "mean", "low": 0, "unit": "RPM"}]}]})";
  ChildProcess korvelt({KORVELT_CLI_EXECUTABLE, "--lang", "zh", "--port", "COM2", "test", plan.string(), "--serial",
                        "KV-9", "--station", "s9", "--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.Port())});
  ASSERT_EQ(receiver.WaitForLast("/state", "testing", 20s).back().payload, "testing");
  korvelt.Signal(SIGKILL);
  korvelt.Wait(10s);
  EXPECT_EQ(receiver.WaitForLast("/state", "offline", 60s).back().payload, "offline");
}

// mqtts: the broker's certificate is checked against the CA folder (the
// system's in korvelt), its name against the host. A broker signed by a CA
// the station does not trust gets nothing; the record stays spooled.
TEST(Publishing, TlsReachesOnlyABrokerWhoseCertificateIsTrusted) {
  DataHome data;
  Broker broker(data.Path());
  ASSERT_TRUE(broker.AddTls());
  ASSERT_TRUE(broker.Start());
  Subscriber receiver(broker.Port(), "korvelt/+/result");
  ASSERT_TRUE(receiver.WaitSubscribed(10s));
  const struct {
    const char* name;
    std::string host;
    std::string caFolder;
    size_t spooledAfter;
  } cases[] = {
      {"trusted", "localhost", broker.CaFolder(), 0},
      {"the system's CAs only", "localhost", "/etc/ssl/certs", 1},
      {"a name the certificate does not carry", "127.0.0.1", broker.CaFolder(), 2},
  };
  for (const auto& c : cases) {
    publish::PublisherSettings settings;
    settings.broker = *publish::ParseBrokerUrl("mqtts://" + c.host + ":" + std::to_string(broker.TlsPort())).url;
    settings.station = "tls";
    settings.caFolder = c.caFolder;
    publish::Publisher publisher(settings);
    ASSERT_EQ(publisher.Start(), "") << c.name;
    ASSERT_EQ(publisher.Publish(R"({"format": "korvelt-test-record", "id": "tls-1"})"), "") << c.name;
    EXPECT_EQ(publisher.WaitDelivered(20s), c.spooledAfter) << c.name;
    if (c.spooledAfter > 0) {
      EXPECT_EQ(publisher.State().link, publish::Publisher::Link::Away) << c.name;
    }
  }
  const std::vector<Message> results = receiver.WaitFor("/result", 1, 10s);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(json::parse(results[0].payload)["id"], "tls-1");
}

TEST(Publishing, ABrokerUrlThatDoesNotParseIsRefusedBeforeTheDriverIsTouched) {
  DataHome data;
  SimulatedLine line(2, Learned());
  const std::string plan = ShortPlan(data.Path());
  const struct {
    const char* url;
    const char* says;
  } cases[] = {
      {"http://127.0.0.1", "mqtt://"},
      {"mqtt://", "缺少主机"},
      {"mqtt://127.0.0.1:0", "端口"},
      {"mqtt://127.0.0.1:65536", "端口"},
      {"mqtts://broker:88x3", "端口"},
      {"mqtt://broker/plant", "路径"},
      {"mqtt://u:s%zzecret@broker", "%"},
      {"mqtt://u:secret@bro ker", "主机"},
      {"mqtt://[::1", "]"},
  };
  for (const auto& c : cases) {
    const KorveltRun run = RunKorvelt(
        {"--lang", "zh", "--port", "COM2", "test", plan, "--serial", "KV-1", "--assume-confirmed", "--mqtt", c.url});
    EXPECT_EQ(run.status, 2) << c.url << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.url << run.err;
    EXPECT_EQ(run.err.find("ecret"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(line.Driver().LastRequest().empty()) << "nothing was sent to the driver";
  EXPECT_FALSE(fs::exists(fs::path(data.Path()) / "korvelt-demo/results"));
  EXPECT_FALSE(fs::exists(fs::path(data.Path()) / "korvelt-demo/spool"));
}

}  // namespace
