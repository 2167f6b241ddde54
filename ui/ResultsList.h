#pragma once
// The results list of the main window: the six result keys with their values, in two
// columns sized to what they show, so that no value or unit is ever cut.
#include "ui/ResultsText.h"

class QTableWidget;
class QWidget;

// The list: column titles " Parameter" and " Value", the six keys, empty values, grid
// lines, columns the user may resize, no editing. Its columns follow its width: the key
// column fits the keys, the value column fits the values and takes what room is left.
QTableWidget* CreateResultsList(QWidget* parent = nullptr);

// Writes the values of rows into list (the keys are the list's own) and sizes its columns
// to their content. A value wider than the list makes it scroll sideways, never cuts it.
void ShowResultRows(QTableWidget* list, const TResultRows& rows);

// Sizes list's columns to their content; the value column also fills any room left.
void FitResultColumns(QTableWidget* list);
