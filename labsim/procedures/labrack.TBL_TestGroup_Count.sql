-- param @lab_code
-- param @test_group = null
-- returns table
--
-- Outstanding work per test group (all groups when null): the number of
-- READY tests, of the samples and racks they are in, split by whether the
-- sample was weighed (isWeighed 1) or not (0). Counted as the tests change
-- (labrack__outstanding_group_counts): the call reads one row per line of
-- its answer however large the laboratory.
SELECT c.test_group                                  AS TEST_GROUP,
       CAST(c.is_weighed AS INTEGER)                 AS isWeighed,
       CAST(c.weight_required AS INTEGER)            AS weightRequired,
       CAST(sum(c.tests) AS INTEGER)                 AS TESTS,
       CAST(sum(c.samples) AS INTEGER)               AS SAMPLES,
       CAST(sum(c.racks) AS INTEGER)                 AS RACKS
FROM labrack__outstanding_group_counts c
WHERE c.lab_code = trim(@lab_code)
  AND (nullif(trim(@test_group), '') IS NULL OR c.test_group = trim(@test_group))
  AND c.tests > 0
GROUP BY c.test_group, c.is_weighed, c.weight_required
ORDER BY c.test_group, c.is_weighed;
