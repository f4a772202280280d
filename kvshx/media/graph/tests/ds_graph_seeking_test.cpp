// The seeking sequence against graphs that answer the media-time question
// otherwise than the platform's graph does (a failure, or S_FALSE with a
// time format that cannot be set), and partial seeking capabilities.
#include <gtest/gtest.h>

#include "kvshx/media/graph/DSGraphHelper.h"
#include "platform/com/Unknown.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"

namespace {

// A graph manager stand-in whose seeking face answers as configured; every
// other call reports "not implemented".
class SeekingStandInGraph final : public plat::RefCounted<plat::IGraphBuilder, plat::IMediaSeeking> {
 public:
  // The public fields are the knobs and gauges of a test: the results and format are set
  // beforehand, the two counters are read afterwards to see which calls got through.
  plat::HRESULT formatSupported = plat::S_OK;
  plat::HRESULT setFormatResult = plat::S_OK;
  plat::GUID currentFormat = plat::kTimeFormatMediaTime;
  std::uint32_t caps = 0;
  int setFormatCalls = 0;
  int durationCalls = 0;

  // Only the graph and seeking interfaces are found. A request for another one fails, which is why
  // installing this graph in the helper reports E_NOINTERFACE.
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IGraphBuilder, plat::IFilterGraph, plat::IMediaSeeking>(iid, out);
  }
  // IFilterGraph / IGraphBuilder
  plat::HRESULT AddFilter(plat::IBaseFilter*, const char16_t*) override { return plat::E_NOTIMPL; }
  plat::HRESULT RemoveFilter(plat::IBaseFilter*) override { return plat::E_NOTIMPL; }
  plat::HRESULT EnumFilters(plat::IEnumFilters**) override { return plat::E_NOTIMPL; }
  plat::HRESULT FindFilterByName(const char16_t*, plat::IBaseFilter**) override { return plat::E_NOTIMPL; }
  plat::HRESULT ConnectDirect(plat::IPin*, plat::IPin*, const plat::MediaType*) override { return plat::E_NOTIMPL; }
  plat::HRESULT Reconnect(plat::IPin*) override { return plat::E_NOTIMPL; }
  plat::HRESULT Disconnect(plat::IPin*) override { return plat::E_NOTIMPL; }
  plat::HRESULT SetDefaultSyncSource() override { return plat::E_NOTIMPL; }
  plat::HRESULT Connect(plat::IPin*, plat::IPin*) override { return plat::E_NOTIMPL; }
  plat::HRESULT Render(plat::IPin*) override { return plat::E_NOTIMPL; }
  plat::HRESULT RenderFile(const char16_t*, const char16_t*) override { return plat::E_NOTIMPL; }
  plat::HRESULT AddSourceFilter(const char16_t*, const char16_t*, plat::IBaseFilter**) override {
    return plat::E_NOTIMPL;
  }
  plat::HRESULT Abort() override { return plat::E_NOTIMPL; }
  // IMediaSeeking
  plat::HRESULT GetCapabilities(std::uint32_t* c) override {
    *c = caps;
    return plat::S_OK;
  }
  // Keeps the asked bits that are present and grades the answer: all of them S_OK, some S_FALSE,
  // none E_FAIL. Asking for two with one present leaves that one bit and S_FALSE.
  plat::HRESULT CheckCapabilities(std::uint32_t* c) override {
    const std::uint32_t asked = *c;
    *c &= caps;
    return *c == asked ? plat::S_OK : (*c != 0 ? plat::S_FALSE : plat::E_FAIL);
  }
  plat::HRESULT IsFormatSupported(const plat::GUID*) override { return formatSupported; }
  plat::HRESULT GetTimeFormat(plat::GUID* f) override {
    *f = currentFormat;
    return plat::S_OK;
  }
  plat::HRESULT SetTimeFormat(const plat::GUID* f) override {
    // Counted before the outcome is known, so refused attempts show up too. The current format
    // changes only on success.
    ++setFormatCalls;
    if (plat::Succeeded(setFormatResult)) currentFormat = *f;
    return setFormatResult;
  }
  plat::HRESULT GetDuration(std::int64_t* d) override {
    // The count tells whether the helper got as far as asking; the fixed 42 tells whether the
    // answer was passed on.
    ++durationCalls;
    *d = 42;
    return plat::S_OK;
  }
  plat::HRESULT GetStopPosition(std::int64_t*) override { return plat::E_NOTIMPL; }
  plat::HRESULT GetCurrentPosition(std::int64_t* c) override {
    *c = 7;
    return plat::S_OK;
  }
  plat::HRESULT SetPositions(std::int64_t*, std::uint32_t, std::int64_t*, std::uint32_t) override { return plat::S_OK; }
  plat::HRESULT GetPositions(std::int64_t*, std::int64_t*) override { return plat::E_NOTIMPL; }
};

class DSGraphSeekingTest : public ::testing::Test {
 protected:
  // The error is expected, and the helper nevertheless goes on using the graph, as the tests'
  // seeking calls reach it.
  void Install(SeekingStandInGraph& graph) { ASSERT_EQ(helper_.SetFilterGraph(&graph), plat::E_NOINTERFACE); }
  nuvtest::TempDir dir_{"seeking"};
  nuvtest::TraceCapture trace_{dir_.path()};
  // Declared last because it takes the trace's client, and so destroyed first, while the trace
  // still exists.
  kvshx::CDSGraphHelper helper_{trace_.client()};
};

TEST_F(DSGraphSeekingTest, AFailingMediaTimeQueryStopsEverySeekingCall) {
  auto graph = plat::MakeComObject<SeekingStandInGraph>();
  graph->formatSupported = plat::E_NOTIMPL;
  Install(*graph.Get());
  std::int64_t value = 0;
  // The graph's own code, E_NOTIMPL, does not come through; callers see E_NOINTERFACE for each of
  // the four calls.
  EXPECT_EQ(helper_.GetDuration(&value), plat::E_NOINTERFACE);
  EXPECT_EQ(helper_.GetCurrentPosition(&value), plat::E_NOINTERFACE);
  EXPECT_EQ(helper_.SetCurrentPosition(10), plat::E_NOINTERFACE);
  EXPECT_EQ(helper_.SetStartStopPosition(10, 20), plat::E_NOINTERFACE);
  // Neither the duration nor the time format was touched, so the query really comes first and ends
  // the call.
  EXPECT_EQ(graph->durationCalls, 0);
  EXPECT_EQ(graph->setFormatCalls, 0);
  EXPECT_EQ(trace_.Count("Function IMediaSeeking::IsFormatSupported"), 4u);
  // The helper is a fixture member and outlives the local graph pointer, so the graph is taken out
  // before the test ends.
  helper_.SetFilterGraph(nullptr);
}

TEST_F(DSGraphSeekingTest, SFalseGoesOnAndAFailingFormatChangeIsTheResult) {
  auto graph = plat::MakeComObject<SeekingStandInGraph>();
  // S_FALSE is a success code in COM, so a check for failure lets it pass and the helper goes on
  // to change the format.
  graph->formatSupported = plat::S_FALSE;
  graph->setFormatResult = plat::E_INVALIDARG;
  // Starting in samples forces a change to media time, which the graph then refuses.
  graph->currentFormat = plat::kTimeFormatSample;
  Install(*graph.Get());
  std::int64_t value = 0;
  EXPECT_EQ(helper_.GetDuration(&value), plat::E_INVALIDARG);
  // After the refusal the duration must not be asked for, since it would come back in the wrong
  // unit.
  EXPECT_EQ(graph->durationCalls, 0);
  EXPECT_EQ(trace_.Count("Error Method CDSGraphHelper::GetDuration / Function IMediaSeeking::SetTimeFormat"), 1u);

  // A format that can be changed is put back after the call.
  graph->setFormatResult = plat::S_OK;
  EXPECT_EQ(helper_.GetDuration(&value), plat::S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(graph->currentFormat, plat::kTimeFormatSample);
  // One refused change from the first call, then one to media time and one back to samples in the
  // second.
  EXPECT_EQ(graph->setFormatCalls, 3);
  helper_.SetFilterGraph(nullptr);
}

TEST_F(DSGraphSeekingTest, SeekableOnlyWithBothCapabilities) {
  struct SeekableCase {
    std::uint32_t caps;
    bool seekable;
  };
  // One capability without the other is not enough, so a test for any common bit would fail the
  // two middle rows.
  const SeekableCase cases[] = {
      {plat::AM_SEEKING_CanSeekAbsolute | plat::AM_SEEKING_CanGetDuration, true},
      {plat::AM_SEEKING_CanSeekAbsolute, false},
      {plat::AM_SEEKING_CanGetDuration, false},
      {0, false},
  };
  for (const SeekableCase& c : cases) {
    // A fresh graph for each row, and it is detached at the end of the turn before its pointer
    // goes.
    auto graph = plat::MakeComObject<SeekingStandInGraph>();
    graph->caps = c.caps;
    Install(*graph.Get());
    EXPECT_EQ(helper_.IsSeekable(), c.seekable) << c.caps;
    helper_.SetFilterGraph(nullptr);
  }
}

}  // namespace
