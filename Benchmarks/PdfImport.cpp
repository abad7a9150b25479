// Reading the outline of a one-page PDF whose content stream draws n small
// triangles, each inside its own graphics state with its own coordinate
// change (about 44 bytes of content per triangle; 4,000 make a 170 kB page).
#include <benchmark/benchmark.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

#include "Geometry/VLPdfParser.h"

#include "Support/OffscreenBenchmark.h"

namespace {

vl::Data pdfOfTriangles(int n) {
  std::string content;
  for (int i = 0; i < n; ++i)
    content += "q 1 0 0 1 " + std::to_string(i % 500) + " " + std::to_string(i / 500) + " cm 0 0 m 9 0 l 9 9 l h f Q\n";
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 600] >>"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setCompressStreams(false);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  return vl::Data(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

void BM_PdfOutlineOfManyGraphicsStates(benchmark::State& state) {
  const vl::Data pdf = pdfOfTriangles(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(VLPdfParser().bezierFromPDFData(pdf));
  state.counters["kB"] = static_cast<double>(pdf.size()) / 1000;
}
BENCHMARK(BM_PdfOutlineOfManyGraphicsStates)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
