#include <QtTest>

#include <thread>

// A race planted on purpose: ThreadSanitizer must report it, through the suppressions of
// tests/sanitizers/tsan.supp, or they would hide the races of our own threads as well. Both
// writes are ours; the test's runs under Qt Test's own frames, as every test function's does.
class PlantedRace : public QObject
{
    Q_OBJECT

private slots:
    void twoThreadsWriteOneCount();
};

void PlantedRace::twoThreadsWriteOneCount()
{
    // Volatile, so that neither write is folded away.
    volatile int count = 0;
    std::thread other([&count] { count = count + 1; });
    count = count + 1;
    other.join();
    QVERIFY(count >= 1);
}

QTEST_GUILESS_MAIN(PlantedRace)
#include "plantedrace.moc"
