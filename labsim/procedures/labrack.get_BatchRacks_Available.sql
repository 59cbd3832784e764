-- param @instrument_id
-- param @test_group
--
-- Racks with outstanding tests of the instrument's test group whose samples
-- are not yet in an open batch, with the number of such samples.
SELECT raise_error('Instrument ''' || coalesce(@instrument_id, 'null') || ''' does not run '
                   || coalesce(@test_group, 'null'))
WHERE NOT EXISTS (SELECT 1 FROM labrack__instruments
                  WHERE instrument_id = trim(@instrument_id) AND test_group = trim(@test_group));

SELECT r.rack_id    AS RACK_ID,
       r.rack_desc  AS RACK_DESC,
       CAST(count(*) AS INTEGER) AS SAMPLES
FROM labrack__outstanding_tests o
JOIN labrack__racks r ON r.rack_id = o.rack_id
WHERE o.test_group = trim(@test_group)
  AND NOT EXISTS (SELECT 1
                  FROM labrack__instrument_batch_samples bs
                  JOIN labrack__instrument_batch_log b ON b.batch_id = bs.batch_id
                  WHERE b.Date_Completed IS NULL AND b.fileName IS NULL
                    AND bs.sample_id = CAST(o.lab_id AS TEXT))
GROUP BY r.rack_id
ORDER BY r.rack_desc;
