// The typed grid on screen: colour rules, cell drawing, column fitting, and what the user's
// keys and mouse do, through real input events on the offscreen platform.

#include <QDeadlineTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <map>
#include <random>

#include "link_test_support.h"
#include "lmystringgrid_test_support.h"

namespace {

// Text widths the tests choose: five pixels a character.
class FiveByChar : public TCanvas {
public:
  using TCanvas::TCanvas;
  int32_t TextWidth(const std::string& text) override { return 5 * static_cast<int32_t>(text.size()); }
};

class ScreenTest : public GridTest {
protected:
  QPoint Centre(int32_t col, int32_t row) const {
    const TRect r = grid->CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Click(int32_t col, int32_t row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid->viewport(), button, {}, Centre(col, row));
  }
  // Background of a cell as painted: a pixel inside it, off its text and grid lines.
  QColor Painted(int32_t col, int32_t row) {
    const QImage image = grid->viewport()->grab().toImage();
    const TRect r = grid->CellRect(col, row);
    return image.pixelColor(r.Left + 2, r.Top + 2);
  }
  TQuadrupletTypeSimpleColorHintContrainte Rule(TTypesSimples type, TColor color, const char* hint) {
    TQuadrupletTypeSimpleColorHintContrainte rule;
    rule.TheTypeSimple = type;
    rule.TheColor = color;
    rule.TheHint = hint;
    return rule;
  }
};

// --- colour rules -------------------------------------------------------------------

TEST_F(ScreenTest, WithoutRulesEveryWriteLeavesTheDefaultColourAndHint) {
  TMyStringGrid& g = Wrap(4, 4);
  g.LoadLinesFromString("a;b;c;d;e;f;g;h;i", ';', nullptr);
  g.SetCell(2, 2, "x");
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t r = 0; r < 4; ++r) {
      EXPECT_EQ(g.GetCellBackColor(c, r), 0xFFFFFFu);
      EXPECT_EQ(g.GetCellHint(c, r), "");
    }
  }
}

TEST_F(ScreenTest, LaterRulesOverrideTheColourWhileHintsAccumulate) {
  TMyStringGrid& g = Wrap(3, 3);
  g.AddColorConstraint(1, 1, Rule(tsReal, 0x00FF00, "reel"));
  g.AddColorConstraint(1, 1, Rule(tsInteger, 0x0000FF, "entier"));
  g.SetCell(1, 1, "12");
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x0000FFu);
  EXPECT_EQ(g.GetCellHint(1, 1), "reel-entier");
  g.SetCell(1, 1, "1,5");
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x00FF00u);
  EXPECT_EQ(g.GetCellHint(1, 1), "reel");
  g.SetCell(1, 1, "abc");
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0xFFFFFFu);
  EXPECT_EQ(g.GetCellHint(1, 1), "");
}

TColor gExternalColor = 0;
TColor ExternalColor(int32_t, int32_t) { return gExternalColor; }

TEST_F(ScreenTest, AnExternalRuleGivesItsColourUnlessItSaysNone) {
  TMyStringGrid& g = Wrap(3, 3);
  g.AddColorConstraint(1, 1, Rule(tsString, 0x00FF00, "texte"));
  TQuadrupletTypeSimpleColorHintContrainte external = Rule(tsSpecificColorByExternalFunction, 0, "ignored");
  external.TheCallbackExternalColorConstraint = ExternalColor;
  g.AddColorConstraint(1, 1, external);
  g.AddColorConstraint(1, 1, Rule(tsSpecificColorByExternalFunction, 0x123456, "no function"));
  gExternalColor = clNone;
  g.ExecuteColorConstraints(1, 1);
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x00FF00u);
  EXPECT_EQ(g.GetCellHint(1, 1), "texte");
  gExternalColor = 0x0000FF;
  g.ExecuteColorConstraints(1, 1);
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x0000FFu);
  EXPECT_EQ(g.GetCellHint(1, 1), "texte");
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(ScreenTest, RulesOfFixedCellsAreNeverEvaluated) {
  TMyStringGrid& g = Wrap(3, 3);
  g.SetCellHint(0, 1, "kept");
  g.AddColorConstraint(0, 1, Rule(tsString, 0x00FF00, "rule"));
  g.AddColorConstraint(1, 0, Rule(tsString, 0x00FF00, "rule"));
  g.ExecuteColorConstraints();
  EXPECT_EQ(g.GetCellHint(0, 1), "kept");
  EXPECT_EQ(g.GetCellBackColor(0, 1), 0xFFFFFFu);
  EXPECT_EQ(g.GetCellBackColor(1, 0), 0xFFFFFFu);
}

TEST_F(ScreenTest, RulesAndDefaultsTakeEffectAtTheNextRefit) {
  TMyStringGrid& g = Wrap(3, 3);
  g.AddColorConstraint(2, 2, Rule(tsString, 0x00FF00, "r"));
  g.SetRowCount(4);
  EXPECT_EQ(g.GetCellBackColor(2, 2), 0x00FF00u);
  g.InitColColorConstraints();
  g.SetRowCount(5);
  EXPECT_EQ(g.GetCellBackColor(2, 2), 0xFFFFFFu);
  g.SetDefaultBackColor(0xEEEEEE);
  g.SetDefaultHint("h");
  g.SetRowCount(6);
  for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(g.GetCellBackColor(2, r), 0xEEEEEEu);
  EXPECT_EQ(g.GetCellHint(2, 5), "h");
}

// A cell written under another default must not escape the next refit, even when the
// default has since gone back to what it was at the last full recolouring.
TEST_F(ScreenTest, ARefitResetsCellsWrittenUnderAnEarlierDefault) {
  TMyStringGrid& g = Wrap(3, 3);
  g.SetDefaultBackColor(0xEEEEEE);
  g.SetDefaultHint("h");
  g.SetCell(1, 1, "x");
  ASSERT_EQ(g.GetCellBackColor(1, 1), 0xEEEEEEu);
  g.SetDefaultBackColor(0xFFFFFF);
  g.SetDefaultHint("");
  g.SetRowCount(4);
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0xFFFFFFu);
  EXPECT_EQ(g.GetCellHint(1, 1), "");
}

TEST_F(ScreenTest, ColourOperationsReportCellsOutsideTheTable) {
  TMyStringGrid& g = Wrap(3, 5);
  g.InitColors(-1, 0);
  g.ExecuteColorConstraintsOnRow(5);
  g.ExecuteColorConstraints(9);
  g.ExecuteColorConstraints(1, 7);
  EXPECT_EQ(errors.Texts(),
            (Texts{"TMyStringGrid.InitColors: Bad Params  -1 0", "TMyStringGrid.UpdateRowColors: Bad Params Row  5",
                   "TMyStringGrid.ExecuteColorconstraints: Bad Params col  9",
                   "TMyStringGrid.ExecuteColorconstraints: Bad Params Row  7"}));
}

TEST_F(ScreenTest, SetRowsRecolursTheCurrentRow) {
  TMyStringGrid& g = Wrap(3, 4);
  g.AddColorConstraint(1, 1, Rule(tsInteger, 0x0000FF, "n"));
  g.AddColorConstraint(1, 3, Rule(tsInteger, 0x0000FF, "n"));
  grid->SetRow(1);
  g.SetRows(3, {"3", "42", "x"});
  g.SetRows(1, {"1", "42", "x"});
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x0000FFu);
  EXPECT_EQ(g.GetCellBackColor(1, 3), 0xFFFFFFu);  // not the current row
}

// --- drawing ------------------------------------------------------------------------

TEST_F(ScreenTest, CellsArePaintedFromTheirStoredColours) {
  std::map<std::pair<int32_t, int32_t>, TColor> textColor;
  grid->OnDrawCell = [&](TObject*, int32_t c, int32_t r, const TRect&, TGridDrawState) {
    textColor[{c, r}] = grid->Canvas()->Font.Color;
  };
  TMyStringGrid& g = Wrap(4, 4);
  grid->Font()->Color = 0x102030;
  g.GetCellFont(2, 2)->Color = RGBToColor(200, 100, 250);
  g.GetCellFont(3, 3)->Color = 0x000000;
  Show();
  grid->SetRow(2);
  grid->SetCol(2);
  ASSERT_EQ(grid->Col(), 2);

  EXPECT_EQ(Painted(0, 0), grid->Canvas()->ToQColor(0x8000000F));
  EXPECT_EQ(Painted(3, 1), QColor(255, 255, 255));
  EXPECT_EQ(Painted(2, 2), QColor(0, 0, 128));
  EXPECT_EQ(textColor[std::make_pair(0, 1)], 0x102030u);
  EXPECT_EQ(textColor[std::make_pair(2, 2)], 0xFFFFFFu);

  g.SetSelectedColorIsDarker(true);
  EXPECT_EQ(Painted(2, 2), QColor(178, 178, 178));
  EXPECT_EQ(textColor[std::make_pair(2, 2)], RGBToColor(240, 120, 44));
  grid->SetRow(3);
  grid->SetCol(3);
  Painted(3, 3);
  EXPECT_EQ(textColor[std::make_pair(3, 3)], 0x000000u);
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(ScreenTest, APaintedRuleColourShowsWithoutEvaluatingAnyRule) {
  TMyStringGrid& g = Wrap(3, 3);
  g.AddColorConstraint(2, 2, Rule(tsString, 0x0000FF, "r"));
  g.ExecuteColorConstraints(2, 2);
  gExternalColor = 0x00FF00;
  TQuadrupletTypeSimpleColorHintContrainte external = Rule(tsSpecificColorByExternalFunction, 0, "");
  external.TheCallbackExternalColorConstraint = [](int32_t, int32_t) -> TColor {
    ADD_FAILURE() << "a rule was evaluated while painting";
    return clNone;
  };
  g.AddColorConstraint(1, 2, external);
  Show();
  EXPECT_EQ(Painted(2, 2), QColor(255, 0, 0));
}

// A cell the colour table does not hold is reported and left unpainted; the window's own draw
// handler still runs, with the same arguments.
TEST_F(ScreenTest, DrawingACellOutsideTheColourTableIsReportedAndPaintsNothing) {
  std::vector<std::string> chained;
  grid->OnDrawCell = [&](TObject* sender, int32_t c, int32_t r, const TRect& rect, TGridDrawState state) {
    chained.push_back(std::to_string(sender == grid.get()) + " " + std::to_string(c) + "," + std::to_string(r) + " " +
                      std::to_string(rect.Right) + "x" + std::to_string(rect.Bottom) + " " + std::to_string(state));
  };
  Wrap(4, 4);
  const TRect rect{0, 0, 60, 20};
  QImage image(60, 20, QImage::Format_RGB32);
  image.fill(Qt::green);
  QPainter painter(&image);
  grid->Canvas()->SetPainter(&painter);
  const struct {
    int32_t col;
    int32_t row;
    const char* report;
  } cases[] = {
      {4, 1, "TMyStringGrid.OnDrawCell: bad Col  4"},
      {-1, 1, "TMyStringGrid.OnDrawCell: bad Col  -1"},
      {1, 4, "TMyStringGrid.OnDrawCell: bad Row  4"},
      {1, -2, "TMyStringGrid.OnDrawCell: bad Row  -2"},
  };
  for (const auto& c : cases) {
    errors.Clear();
    chained.clear();
    grid->OnDrawCell(grid.get(), c.col, c.row, rect, gdSelected);
    EXPECT_EQ(errors.Texts(), Texts{c.report});
    EXPECT_EQ(chained, Texts{"1 " + std::to_string(c.col) + "," + std::to_string(c.row) + " 60x20 1"});
  }
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::green));
  // The same call on a cell of the table paints it.
  grid->OnDrawCell(grid.get(), 1, 1, rect, 0);
  EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 255, 255));

  // A grid of no column has no colour table at all.
  errors.Clear();
  chained.clear();
  grid->Canvas()->SetPainter(nullptr);
  Wrap(0, 3);
  grid->Canvas()->SetPainter(&painter);
  image.fill(Qt::green);
  grid->OnDrawCell(grid.get(), 0, 0, rect, gdFixed);
  grid->Canvas()->SetPainter(nullptr);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.OnDrawCell: fGridBackColor not assigned"});
  EXPECT_EQ(chained, Texts{"1 0,0 60x20 4"});
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::green));
}

// --- column fitting -------------------------------------------------------------------

TEST_F(ScreenTest, ColumnsShareTheSpareWidthInProportion) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  grid->resize(200, 300);
  grid->SetColCount(2);
  grid->SetRowCount(2);
  grid->SetCells(0, 0, "aaaaa");               // 25 pixels
  grid->SetCells(1, 0, std::string(15, 'b'));  // 75 pixels
  Show();
  TMyStringGrid& g = Wrap(2, 2);
  EXPECT_EQ(grid->ColWidths(0), 46);
  EXPECT_EQ(grid->ColWidths(1), 140);

  // Too wide for the control: the natural widths, with 25 for a column of short texts.
  grid->SetCells(0, 0, "a");
  grid->SetCells(1, 0, std::string(60, 'b'));
  g.MettreAJour();
  EXPECT_EQ(grid->ColWidths(0), 25);
  EXPECT_EQ(grid->ColWidths(1), 300);

  g.SetActivationAutoSize(false);
  grid->SetCells(1, 0, "b");
  g.MettreAJour();
  EXPECT_EQ(grid->ColWidths(1), 300);
}

TEST_F(ScreenTest, AVerticalScrollBarIsLeftRoom) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  grid->resize(200, 120);
  grid->SetColCount(2);
  grid->SetCells(0, 0, "aaaaa");
  grid->SetCells(1, 0, std::string(15, 'b'));
  Show();
  Wrap(2, 40);
  ASSERT_LT(grid->VisibleRowCount() + grid->FixedRows(), 40);
  // rest = 200 - 100 - 15 - 12 - 2 = 71: 25 + 17 and 75 + 53, then 1 left over.
  EXPECT_EQ(grid->ColWidths(0), 42);
  EXPECT_EQ(grid->ColWidths(1), 129);
}

// With limits set, a column of long texts is capped before the spare width is shared out, so
// the others keep their places; a title keeps the room asked beside it, whatever its column
// holds; without limits the widths are as before.
TEST_F(ScreenTest, ColumnLimitsCapALongColumnAndKeepRoomBesideTitles) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  grid->resize(400, 300);
  Show();
  TMyStringGrid& g = Wrap(3, 2);
  g.SetColumnWidthLimits(10, 10);  // 50 pixels at most, 10 beside a title
  g.SetAuthorityCell(0, 1, "a");
  g.SetAuthorityCell(1, 1, std::string(60, 'b'));  // 300 pixels
  g.SetAuthorityCell(2, 0, "Montant");             // 35 pixels, its cells 10
  g.SetAuthorityCell(2, 1, "12");
  g.MettreAJour();
  // Natural 25, 300, 35 become 25, 50, 45: rest = 400 - 120 - 12 - 3 = 265, shared 55, 110,
  // 99, and the last pixel to the last column.
  EXPECT_EQ(grid->ColWidths(0), 80);
  EXPECT_EQ(grid->ColWidths(1), 160);
  EXPECT_EQ(grid->ColWidths(2), 145);
  // A title wider than the cap is never cut.
  g.SetAuthorityCell(1, 0, std::string(12, 't'));
  g.MettreAJour();
  EXPECT_GE(grid->ColWidths(1), 70);

  // Natural 25, 300, 35: rest = 400 - 360 - 15 = 25, shared 1, 20, 2.
  g.SetColumnWidthLimits(0, 0);
  g.SetAuthorityCell(1, 0, "");
  g.MettreAJour();
  EXPECT_EQ(grid->ColWidths(1), 320);
}

// Titles written into a grid fitted without them refit its columns: an empty grid whose
// columns were 25 pixels showed "actu" for "Facture".
TEST_F(ScreenTest, TitlesWidenTheColumnsOfAnEmptyGrid) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  grid->resize(80, 300);  // too narrow to share anything out
  Show();
  TMyStringGrid& g = Wrap(3, 2);
  g.SetFixedCols(1);
  ASSERT_EQ(grid->ColWidths(1), 25);
  g.SetTitles("Facture;Sous-Total");
  EXPECT_EQ(grid->ColWidths(1), 35);
  EXPECT_EQ(grid->ColWidths(2), 50);
}

// The refit after each change of size only touches what changed; whatever happened before,
// the widths, numbers, colours and hints must be those a refit from scratch gives, and each
// cell's font must have the look that moved with its row.
TEST_F(ScreenTest, IncrementalRefitsGiveWhatARefitFromScratchGives) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  grid->resize(900, 5000);
  TMyStringGrid& g = Wrap(5, 3);
  std::mt19937 random(7);
  const auto text = [&] { return std::string(random() % 14, static_cast<char>('a' + random() % 26)); };
  const auto rule = [](TTypesSimples type, TColor color, const char* hint) {
    TQuadrupletTypeSimpleColorHintContrainte r;
    r.TheTypeSimple = type;
    r.TheColor = color;
    r.TheHint = hint;
    return r;
  };
  const TQuadrupletTypeSimpleColorHintContrainte empty = rule(tsEmpty, 0x0000FF, "vide");
  const TQuadrupletTypeSimpleColorHintContrainte full = rule(tsNotEmpty, 0x00FF00, "plein");
  // Rules on row 0 go to every new row; rows 1 and 2 get theirs by hand.
  for (int32_t r = 0; r < 3; ++r) {
    g.AddColorConstraint(2, r, empty);
    g.AddColorConstraint(3, r, full);
    g.AddColorConstraint(3, r, empty);
  }
  // Font colour of every cell as it should be: new rows take the control's font, deleted
  // rows take their look with them in the non-fixed columns.
  std::vector<std::vector<TColor>> fontColor(5, std::vector<TColor>(3, grid->Font()->Color));
  const auto fitModel = [&] {
    for (auto& column : fontColor) column.resize(static_cast<size_t>(grid->RowCount()), grid->Font()->Color);
  };
  for (int step = 0; step < 400; ++step) {
    const int32_t rows = grid->RowCount();
    const int32_t row = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(1, rows - 1)));
    const int32_t at = std::min(row, rows - 1);
    switch (random() % 13) {
      case 0:
        g.SetRows(at, {text(), text(), text(), text(), text()});
        break;
      case 1:
        g.SetAuthorityCell(static_cast<int32_t>(random() % 5), at, text());
        break;
      case 2:
        g.SetRowCount(rows + 1 + static_cast<int32_t>(random() % 3));
        break;
      case 3:
        if (rows > 3) g.SetRowCount(rows - 1 - static_cast<int32_t>(random() % 2));
        break;
      case 4:
        if (rows > 2) {
          g.DeleteLine(at);
          for (size_t c = 0; c < fontColor.size(); ++c) {
            if (c >= 1)
              fontColor[c].erase(fontColor[c].begin() + at);
            else
              fontColor[c].pop_back();
          }
        }
        break;
      case 5:
        grid->SetCells(static_cast<int32_t>(random() % 5), at, text());
        break;
      case 6:
        g.TrierColonne(1 + static_cast<int32_t>(random() % 4));
        break;
      case 7:
        g.SetRowCount(rows + 1);
        break;
      case 8:
        g.AddColorConstraint(1 + static_cast<int32_t>(random() % 4), at, random() % 2 ? empty : full);
        break;
      case 9:
        g.SetCellHint(1 + static_cast<int32_t>(random() % 4), at, "note");
        break;
      case 10:
        g.SetDefaultBackColor(random() % 2 ? 0xFFFFFF : 0xEEEEEE);
        break;
      case 11: {
        const auto c = static_cast<int32_t>(random() % 5);
        const auto color = static_cast<TColor>(random() % 0x1000000);
        g.GetCellFont(c, at)->Color = color;
        fontColor[static_cast<size_t>(c)][static_cast<size_t>(at)] = color;
        break;
      }
      default:
        g.SetAuthorityCell(0, at, "10000000");
        break;
    }
    fitModel();
    if (step % 10 != 9) continue;
    g.SetRowCount(grid->RowCount() + 1);
    fitModel();

    TStringGrid twin;
    twin.SetCanvas(std::make_unique<FiveByChar>(&twin));
    twin.resize(grid->size());
    twin.SetColCount(grid->ColCount());
    twin.SetRowCount(grid->RowCount());
    for (int32_t r = 0; r < grid->RowCount(); ++r) twin.SetRows(r, grid->Rows(r));
    twin.SetTopRow(grid->TopRow());
    TMyStringGrid fresh(&twin, nullptr);
    fresh.SetDefaultBackColor(g.DefaultBackColor());
    for (int32_t c = 0; c < grid->ColCount(); ++c) {
      for (int32_t r = 0; r < grid->RowCount(); ++r) {
        for (const auto& cellRule : g.GetColorConstraints(c, r)) fresh.AddColorConstraint(c, r, cellRule);
      }
    }
    fresh.InitColors();
    fresh.ExecuteColorConstraints();
    for (int32_t r = 0; r < grid->RowCount(); ++r) ASSERT_EQ(twin.Rows(r), grid->Rows(r)) << "step " << step;
    for (int32_t c = 0; c < grid->ColCount(); ++c) {
      ASSERT_EQ(twin.ColWidths(c), grid->ColWidths(c)) << "step " << step;
      for (int32_t r = 0; r < grid->RowCount(); ++r) {
        ASSERT_EQ(fresh.GetCellBackColor(c, r), g.GetCellBackColor(c, r))
            << "step " << step << " cell " << c << "," << r;
        ASSERT_EQ(fresh.GetCellHint(c, r), g.GetCellHint(c, r)) << "step " << step << " cell " << c << "," << r;
        ASSERT_EQ(g.GetCellFont(c, r)->Color, fontColor[static_cast<size_t>(c)][static_cast<size_t>(r)])
            << "step " << step << " cell " << c << "," << r;
      }
    }
  }
  EXPECT_TRUE(errors.Texts().empty());
}

// A grid nobody sees fits its columns only when its widths are wanted, and must then have the
// widths a grid on screen took at each change: cells written after the last change of size
// count with the texts they had then (the control's texts as the fit would have read them).
// Loads into new rows and over old ones, rows written, added, removed and sorted, on both.
TEST_F(ScreenTest, AGridNobodySeesFitsAsAGridOnScreenDid) {
  grid->SetCanvas(std::make_unique<FiveByChar>(grid.get()));
  // Tall enough that no scroll bar takes width from either.
  grid->resize(700, 2400);
  TMyStringGrid& shown = Wrap(5, 2);
  Show();
  TStringGrid hiddenGrid;
  hiddenGrid.SetCanvas(std::make_unique<FiveByChar>(&hiddenGrid));
  hiddenGrid.resize(grid->size());
  hiddenGrid.SetColCount(5);
  hiddenGrid.SetRowCount(2);
  hiddenGrid.SetEditing(true);
  TMyStringGrid hidden(&hiddenGrid, nullptr);
  ASSERT_TRUE(grid->isVisible());
  ASSERT_FALSE(hiddenGrid.isVisible());

  std::mt19937 random(11);
  const auto text = [&] { return std::string(random() % 16, static_cast<char>('a' + random() % 26)); };
  const auto both = [&](const auto& change) {
    change(shown, *grid);
    change(hidden, hiddenGrid);
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int32_t rows = grid->RowCount();
    const int32_t at = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(1, rows - 1)));
    switch (random() % 9) {
      case 0:
      case 1: {  // a whole load, as an answer comes: more rows, fewer, or as many
        const int32_t loaded = 1 + static_cast<int32_t>(random() % 12);
        auto body = std::make_shared<TBigText>();
        for (int32_t k = 0; k < loaded * 4; ++k) *body += (k > 0 ? ";" : "") + text();
        if (random() % 2) {
          both([&](TMyStringGrid& g, TStringGrid&) { g.LoadLinesFromText(body, ';', nullptr); });
        } else {
          both([&](TMyStringGrid& g, TStringGrid&) { g.LoadLinesFromString(*body, ';', nullptr); });
        }
        break;
      }
      case 2: {
        const std::vector<std::string> values{text(), text(), text(), text(), text()};
        both([&](TMyStringGrid& g, TStringGrid&) { g.SetRows(std::min(at, rows - 1), values); });
        break;
      }
      case 3: {
        const int32_t col = static_cast<int32_t>(random() % 5);
        const std::string value = text();
        both([&](TMyStringGrid& g, TStringGrid&) { g.SetAuthorityCell(col, std::min(at, rows - 1), value); });
        break;
      }
      case 4: {
        const int32_t col = static_cast<int32_t>(random() % 5);
        const std::string value = text();
        both([&](TMyStringGrid&, TStringGrid& control) { control.SetCells(col, std::min(at, rows - 1), value); });
        break;
      }
      case 5: {
        const int32_t more = rows + 1 + static_cast<int32_t>(random() % 4);
        both([&](TMyStringGrid& g, TStringGrid&) { g.SetRowCount(more); });
        break;
      }
      case 6:
        if (rows > 3) both([&](TMyStringGrid& g, TStringGrid&) { g.DeleteLine(std::min(at, rows - 1)); });
        break;
      case 7: {
        const int32_t col = 1 + static_cast<int32_t>(random() % 4);
        both([&](TMyStringGrid& g, TStringGrid&) { g.TrierColonne(col); });
        break;
      }
      default: {
        const int32_t fewer = std::max(2, rows - 1 - static_cast<int32_t>(random() % 3));
        both([&](TMyStringGrid& g, TStringGrid&) { g.SetRowCount(fewer); });
        break;
      }
    }
    ASSERT_EQ(hiddenGrid.RowCount(), grid->RowCount());
    if (step % 7 != 6) continue;
    // Reading the widths settles the fit that waited.
    for (int32_t r = 0; r < grid->RowCount(); ++r) ASSERT_EQ(hiddenGrid.Rows(r), grid->Rows(r));
    for (int32_t c = 0; c < grid->ColCount(); ++c) ASSERT_EQ(hiddenGrid.ColWidths(c), grid->ColWidths(c)) << c;
  }
  EXPECT_TRUE(errors.Texts().empty());
}

// --- mouse ------------------------------------------------------------------------------

TEST_F(ScreenTest, DoubleClicksReachTheWindowOnlyOnDataCells) {
  int calls = 0;
  grid->OnDblClick = [&](TObject*) { ++calls; };
  Wrap(4, 4);
  Show();
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, Centre(2, 2));
  EXPECT_EQ(calls, 1);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, Centre(2, 0));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, Centre(0, 2));
  EXPECT_EQ(calls, 1);
}

TEST_F(ScreenTest, TitleClicksSortAndASecondClickOnTheSameTitleReverses) {
  TMyStringGrid& g = Wrap(6, 2);
  g.LoadLinesFromString("x;x;2;x;b;x;x;3;x;c;x;x;1;x;a", ';', nullptr);
  Show();
  Click(3, 0);
  EXPECT_EQ(Column(3), (Texts{"1", "2", "3"}));
  Click(3, 0);
  EXPECT_EQ(Column(3), (Texts{"3", "2", "1"}));
  Click(5, 0);  // another column keeps the direction
  EXPECT_EQ(Column(5), (Texts{"c", "b", "a"}));
  Click(5, 0, Qt::RightButton);  // any button
  EXPECT_EQ(Column(5), (Texts{"a", "b", "c"}));
  EXPECT_EQ(g.ColTri(), 5);
  Click(0, 0);  // a title of a fixed column does not sort
  Click(2, 1);  // nor does a data cell
  EXPECT_EQ(Column(5), (Texts{"a", "b", "c"}));
}

TEST_F(ScreenTest, WithoutFixedColumnTheFirstClickOnColumnZeroSortsDescending) {
  TMyStringGrid& g = Wrap(2, 2);
  g.SetFixedCols(0);
  g.SetNumerotation(false);
  g.LoadLinesFromString("1;x;3;y;2;z", ';', nullptr);
  Show();
  Click(0, 0);
  EXPECT_EQ(Column(0), (Texts{"3", "2", "1"}));
}

TEST_F(ScreenTest, TheHintFollowsThePointer) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCellHint(0, 2, "row two");
  g.SetCellHint(3, 1, "other");
  Show();
  QTest::mouseMove(grid->viewport(), Centre(0, 2));
  EXPECT_TRUE(WaitUntil([&] { return grid->Hint() == "row two"; })) << grid->Hint();
  QTest::mouseMove(grid->viewport(), Centre(3, 1));
  EXPECT_TRUE(WaitUntil([&] { return grid->Hint() == "other"; })) << grid->Hint();
  QTest::mouseMove(grid->viewport(), QPoint(grid->viewport()->width() - 2, grid->viewport()->height() - 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->Hint(), "other");  // off the cells the hint stays
}

// --- keyboard and editing ------------------------------------------------------------

// The wrapper's own part of a key press, before the control handles the key.
TEST_F(ScreenTest, CharacterKeysEmptyTheCellAndOpenTheEditor) {
  TMyStringGrid& g = Wrap(4, 4);
  Show();
  const struct {
    int32_t key;
    Qt::KeyboardModifiers modifiers;
    bool replaces;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, true},         {Qt::Key_Z, Qt::ShiftModifier, true},
      {Qt::Key_Space, Qt::NoModifier, true},     {Qt::Key_5, Qt::NoModifier, true},
      {Qt::Key_F1, Qt::NoModifier, true},        {Qt::Key_F5, Qt::NoModifier, true},
      {Qt::Key_F11, Qt::NoModifier, true},       {Qt::Key_7, Qt::KeypadModifier, true},
      {Qt::Key_1, Qt::KeypadModifier, true},     {Qt::Key_Asterisk, Qt::KeypadModifier, true},
      {Qt::Key_Minus, Qt::KeypadModifier, true}, {Qt::Key_Period, Qt::KeypadModifier, true},
      {Qt::Key_A, Qt::ControlModifier, false},   {Qt::Key_A, Qt::AltModifier, false},
      {Qt::Key_0, Qt::KeypadModifier, false},    {Qt::Key_F12, Qt::NoModifier, false},
      {Qt::Key_Left, Qt::NoModifier, false},     {Qt::Key_Minus, Qt::NoModifier, false},
      {Qt::Key_Escape, Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    grid->SetEditorMode(false);
    g.SetCell(1, 1, "old text");
    int32_t key = c.key;
    grid->OnKeyDown(grid.get(), key, c.modifiers);
    EXPECT_EQ(key, c.key);  // left for the control to handle
    EXPECT_EQ(grid->EditorMode(), c.replaces) << std::hex << c.key;
    EXPECT_EQ(grid->Cells(1, 1), c.replaces ? "" : "old text") << std::hex << c.key;
  }

  // Not while the editor is open, nor when the control does not allow editing.
  grid->SetEditorMode(true);
  g.SetCell(1, 1, "typed");
  int32_t key = Qt::Key_B;
  grid->OnKeyDown(grid.get(), key, Qt::NoModifier);
  EXPECT_EQ(grid->Cells(1, 1), "typed");
  grid->SetEditorMode(false);
  grid->SetEditing(false);
  grid->OnKeyDown(grid.get(), key, Qt::NoModifier);
  EXPECT_EQ(grid->Cells(1, 1), "typed");
}

TEST_F(ScreenTest, TypingOnACellReplacesItsText) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCell(1, 1, "old text");
  Show();
  QTest::keyClick(grid.get(), Qt::Key_A);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "a");
  grid->SetEditorMode(false);
  QTest::keyClick(grid.get(), Qt::Key_F5);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "");
  grid->SetEditorMode(false);
  g.SetCell(1, 1, "kept");
  QTest::keyClick(grid.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(grid->Cells(1, 1), "kept");
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(g.LastKeyPressedCell().Val1, 1);
  EXPECT_EQ(g.LastKeyPressedCell().Val2, 2);
}

TEST_F(ScreenTest, AReadOnlyCellTakesCellEditingAwayWhileItIsSelected) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetReadOnly(2, true);
  g.SetAuthorityCell(2, 1, "locked");
  Show();
  Click(2, 1);
  EXPECT_FALSE(grid->Editing());
  QTest::keyClick(grid.get(), Qt::Key_A);
  EXPECT_EQ(grid->Cells(2, 1), "locked");
  EXPECT_FALSE(grid->EditorMode());
  Click(1, 1);
  EXPECT_TRUE(grid->Editing());
  QTest::keyClick(grid.get(), Qt::Key_A);
  EXPECT_EQ(grid->Cells(1, 1), "a");
}

TEST_F(ScreenTest, CharactersACellDoesNotAllowAreDropped) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCellAuthorizedChar(1, 1, "0123456789");
  Show();
  QTest::keyClick(grid.get(), Qt::Key_7);
  ASSERT_TRUE(grid->EditorMode());
  QTest::keyClick(grid->Editor(), Qt::Key_X);
  QTest::keyClick(grid->Editor(), Qt::Key_8);
  QTest::keyClick(grid->Editor(), Qt::Key_Backspace);
  EXPECT_EQ(grid->Cells(1, 1), "78");
  char key = 'x';
  g.SetCellAuthorizedChar(1, 1, "");
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(key, 0);  // an empty set allows nothing
  key = 'x';
  g.SetCellAuthorizedChar(1, 1, "all");
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(key, 'x');
}

std::vector<std::string> gChanges;
void RecordChange(int32_t col, int32_t row, const std::string& old) {
  gChanges.push_back(std::to_string(col) + "," + std::to_string(row) + ":" + old);
}

TEST_F(ScreenTest, LeavingAnEditedCellReportsItsOldTextOnce) {
  gChanges.clear();
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCallbackOnChange(RecordChange);
  g.SetAuthorityCell(1, 2, "12");
  Show();
  Click(1, 2);  // entering records 12
  QTest::keyClick(grid.get(), Qt::Key_1);
  QTest::keyClick(grid->Editor(), Qt::Key_5);
  ASSERT_EQ(grid->Cells(1, 2), "15");
  EXPECT_TRUE(gChanges.empty());
  Click(2, 2);
  EXPECT_EQ(gChanges, Texts{"1,2:12"});
  Click(3, 2);  // no change: nothing
  EXPECT_EQ(gChanges.size(), 1u);

  // Leaving the control reports nothing...
  QTest::keyClick(grid.get(), Qt::Key_9);
  ASSERT_EQ(grid->Cells(3, 2), "9");
  grid->OnExit(grid.get());
  EXPECT_EQ(gChanges.size(), 1u);
  // ...the change shows at the next move to another cell.
  grid->SetEditorMode(false);
  Click(3, 3);
  EXPECT_EQ(gChanges.back(), "3,2:");
  // A change made by program code in the current cell too.
  g.SetCell(3, 3, "code");
  Click(1, 3);
  EXPECT_EQ(gChanges.back(), "3,3:");
  EXPECT_EQ(gChanges.size(), 3u);
}

TEST_F(ScreenTest, LeavingTheControlRecoloursTheCurrentCell) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetAuthorityCell(1, 1, "12");
  g.AddColorConstraint(1, 1, Rule(tsInteger, 0x0000FF, "n"));
  ASSERT_EQ(g.GetCellBackColor(1, 1), 0xFFFFFFu);
  grid->OnExit(grid.get());
  EXPECT_EQ(g.GetCellBackColor(1, 1), 0x0000FFu);
}

TEST_F(ScreenTest, TheSelectionHandlerIsQuietWhileSwitchedOff) {
  int chained = 0;
  grid->OnSelectCell = [&](TObject*, int32_t, int32_t, bool&) { ++chained; };
  TMyStringGrid& g = Wrap(4, 4);
  g.SetActivationTraitements(false);
  grid->SetRow(3);
  EXPECT_EQ(chained, 0);
  g.SetActivationTraitements(true);
  grid->SetRow(2);
  EXPECT_EQ(chained, 1);
}

TEST_F(ScreenTest, WholeRowSelectionEntersTheFirstNonFixedColumn) {
  std::vector<int32_t> columns;
  grid->OnSelectCell = [&](TObject*, int32_t col, int32_t, bool&) { columns.push_back(col); };
  grid->SetRowSelect(true);
  TMyStringGrid& g = Wrap(4, 4);
  g.SetAuthorityCell(1, 3, "first");
  grid->MoveTo(3, 3);
  EXPECT_EQ(columns, std::vector<int32_t>{1});
  EXPECT_EQ(g.OldCellVal(), "first");
}

}  // namespace
