-- param @lab_code
-- param @test_group = null
-- returns table
--
-- Outstanding work per test group (all groups when null): the number of
-- READY tests, of the samples and racks they are in, split by whether the
-- sample was weighed (isWeighed 1) or not (0).
SELECT o.test_group                                  AS TEST_GROUP,
       CAST(o.is_weighed AS INTEGER)                 AS isWeighed,
       CAST(o.weight_required AS INTEGER)            AS weightRequired,
       CAST(count(*) AS INTEGER)                     AS TESTS,
       CAST(count(DISTINCT o.lab_id) AS INTEGER)     AS SAMPLES,
       CAST(count(DISTINCT o.rack_id) AS INTEGER)    AS RACKS
FROM labrack__outstanding_tests o
WHERE o.lab_code = trim(@lab_code)
  AND (nullif(trim(@test_group), '') IS NULL OR o.test_group = trim(@test_group))
GROUP BY o.test_group, o.is_weighed, o.weight_required
ORDER BY o.test_group, o.is_weighed;
