-- param @batch_id = null
-- param @lab_code = 'KORVID'
-- param @instrument_id = null
-- param @test_group = null
--
-- The samples of a batch by position. Without a batch id: the open batch of
-- the instrument and test group (the newest), or when there is none a
-- proposal for a new batch: the outstanding tests of the group not yet in
-- an open batch, by rack and place, with BATCH_ID null. Sample ids are
-- laboratory ids.
-- Rows: ERROR (0; 1 with MESSAGE when the batch does not exist), MESSAGE,
-- BATCH_ID, BATCH_NAME, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM.
DROP TABLE IF EXISTS temp.gbs_answer;
CREATE TEMP TABLE gbs_answer (
    ERROR        INTEGER,
    MESSAGE      TEXT,
    BATCH_ID     INTEGER,
    BATCH_NAME   TEXT,
    POSITION     INTEGER,
    SAMPLE_ID    TEXT,
    SAMPLE_TYPE  TEXT,
    WEIGHT       REAL,
    EMP_NUM      INTEGER
);

DROP TABLE IF EXISTS temp.gbs_batch;
CREATE TEMP TABLE gbs_batch AS
SELECT coalesce(@batch_id,
                (SELECT max(b.batch_id) FROM labrack__instrument_batch_log b
                 WHERE b.Date_Completed IS NULL AND b.fileName IS NULL
                   AND b.instrument_id = trim(@instrument_id)
                   AND b.test_group = trim(@test_group)
                   AND b.lab_code = trim(@lab_code))) AS batch_id;

INSERT INTO gbs_answer (ERROR, MESSAGE, BATCH_ID)
SELECT 1, 'Batch ' || @batch_id || ' does not exist', @batch_id
WHERE @batch_id IS NOT NULL
  AND NOT EXISTS (SELECT 1 FROM labrack__instrument_batch_log WHERE batch_id = @batch_id);

INSERT INTO gbs_answer (ERROR, BATCH_ID, BATCH_NAME, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM)
SELECT 0, b.batch_id, b.batch_name, s.position, s.sample_id, s.sample_type, s.weight, s.emp_num
FROM gbs_batch g
JOIN labrack__instrument_batch_log b ON b.batch_id = g.batch_id
JOIN labrack__instrument_batch_samples s ON s.batch_id = b.batch_id
ORDER BY s.position;

INSERT INTO gbs_answer (ERROR, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM)
SELECT 0, row_number() OVER (ORDER BY o.rack_desc, o.position), CAST(o.lab_id AS TEXT), 'SAMPLE',
       t.weight, CASE WHEN t.weight IS NOT NULL THEN t.emp_num END
FROM labrack__outstanding_tests o
JOIN lab__lab_tracking t ON t.lab_id = o.lab_id AND t.test_group = o.test_group AND t.run_no = o.run_no
WHERE (SELECT batch_id FROM gbs_batch) IS NULL
  AND o.test_group = trim(@test_group)
  AND o.lab_code = trim(@lab_code)
  AND NOT EXISTS (SELECT 1
                  FROM labrack__instrument_batch_samples bs
                  JOIN labrack__instrument_batch_log b ON b.batch_id = bs.batch_id
                  WHERE b.Date_Completed IS NULL AND b.fileName IS NULL
                    AND bs.sample_id = CAST(o.lab_id AS TEXT))
ORDER BY o.rack_desc, o.position;

SELECT ERROR, MESSAGE, BATCH_ID, BATCH_NAME, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM
FROM gbs_answer
ORDER BY POSITION;
