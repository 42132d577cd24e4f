#pragma once
// What the activity pane and the tray panel say about running applications, and the figures of their bars.
#include "App/Models/ActivityModel.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace ActivityTexts {

// Percentages without a locale: "12.5 %" and "13 %".
[[nodiscard]] QString percentOneDecimal(double percent);
[[nodiscard]] QString percentWhole(double percent);
// Above 50 percent of a core the table's figure turns orange.
[[nodiscard]] bool isBusy(double cpu);

// The processor tile: the total over every active processor, full at processors × 100 and no further.
[[nodiscard]] double processorFraction(double totalCPU, int activeProcessors);
// Memory in use over the total, a total below 1 taken as 1.
[[nodiscard]] double memoryFraction(int64_t used, int64_t total);
// "6,2 GB de 16 GB"
[[nodiscard]] QString memoryText(int64_t used, int64_t total);
// The processors the system has running now.
[[nodiscard]] int activeProcessors();

// "Mostrar" for a hidden application, else "Ocultar"; and the symbol beside it.
[[nodiscard]] QString hideTitle(bool isHidden);
[[nodiscard]] QString hideSymbol(bool isHidden);

// "¿Forzar la salida de Notas?", "la app" when there is no application.
[[nodiscard]] QString forceQuitTitle(const std::optional<QString>& name);
[[nodiscard]] QString forceQuitMessage();

// The tray panel's meters: the value held to 0…1, red above 0.9, and the percentage rounded
// half away from zero ("100 %").
[[nodiscard]] double meterValue(double value);
[[nodiscard]] bool meterIsHigh(double value);
[[nodiscard]] QString meterPercent(double value);
// The tray panel's value of one application: whole percentages by processor, else bytes.
[[nodiscard]] QString panelValue(const AppUsage& app, ActivityModel::Sort sort);
// "Limpiar 1,2 GB…" once a scan found safe bytes, else "Analizar y limpiar…".
[[nodiscard]] QString cleanupTitle(bool hasScanned, int64_t safeSize);

} // namespace ActivityTexts
