-- param @batch_id = null
-- param @batch_name = null
-- param @sample_id
-- param @sample_type
-- param @weight = null
-- param @emp_num = null
-- param @instrument_id
-- param @test_group
-- param @lab_code = 'KORVID'
--
-- Saves the samples of an instrument batch. The four lists carry one value
-- per position, each preceded by a comma and the whole list followed by two
-- commas (",4200441,4200442,,"); an empty value is no value. Without a
-- batch id a new batch is opened (named after the group and the day unless
-- a name is given); an open batch has its samples replaced. Entered weights
-- go to the group's result table and the sample's tracking row.
-- Answer, one row: ERROR (0 saved; 1 no samples, 2 lists of different
-- length, 3 group without batches, 4 unknown instrument, 5 no such batch,
-- 6 batch closed, 7 unknown sample, 8 weight not a number, 9 name taken),
-- MESSAGE, BATCH_ID, BATCH_NAME.
DROP TABLE IF EXISTS temp.bs_raw;
CREATE TEMP TABLE bs_raw (list TEXT, raw TEXT);
INSERT INTO bs_raw (list, raw) VALUES
 ('id', @sample_id), ('type', @sample_type), ('weight', @weight), ('emp', @emp_num);

DROP TABLE IF EXISTS temp.bs_lists;
CREATE TEMP TABLE bs_lists AS
SELECT list,
       CASE WHEN b1 LIKE '%,,' THEN substr(b1, 1, length(b1) - 2) ELSE b1 END AS body
FROM (SELECT list,
             CASE WHEN substr(raw, 1, 1) = ',' THEN substr(raw, 2) ELSE raw END AS b1
      FROM bs_raw WHERE raw IS NOT NULL);

DROP TABLE IF EXISTS temp.bs_items;
CREATE TEMP TABLE bs_items AS
WITH RECURSIVE split(list, idx, item, rest) AS (
    SELECT list, 0, NULL, body || ',' FROM bs_lists
    UNION ALL
    SELECT list, idx + 1, substr(rest, 1, instr(rest, ',') - 1), substr(rest, instr(rest, ',') + 1)
    FROM split WHERE rest <> '')
SELECT list, idx, nullif(trim(item), '') AS item FROM split WHERE idx > 0;

DROP TABLE IF EXISTS temp.bs_samples;
CREATE TEMP TABLE bs_samples AS
SELECT i.idx AS position,
       i.item AS sample_id,
       (SELECT t.item FROM bs_items t WHERE t.list = 'type' AND t.idx = i.idx) AS sample_type,
       (SELECT w.item FROM bs_items w WHERE w.list = 'weight' AND w.idx = i.idx) AS weight,
       (SELECT e.item FROM bs_items e WHERE e.list = 'emp' AND e.idx = i.idx) AS emp_num
FROM bs_items i
WHERE i.list = 'id';

DROP TABLE IF EXISTS temp.bs_err;
CREATE TEMP TABLE bs_err (code INTEGER, message TEXT);
INSERT INTO bs_err
SELECT 1, 'The batch has no samples'
WHERE NOT EXISTS (SELECT 1 FROM bs_samples);
INSERT INTO bs_err
SELECT 2, 'The ' || list || ' list has ' || count(*) || ' values for '
          || (SELECT count(*) FROM bs_samples) || ' samples'
FROM bs_items GROUP BY list
HAVING count(*) <> (SELECT count(*) FROM bs_samples);
INSERT INTO bs_err
SELECT 3, 'Test group ''' || coalesce(@test_group, 'null') || ''' has no instrument batches'
WHERE NOT EXISTS (SELECT 1 FROM lab__test_groups
                  WHERE test_group = trim(@test_group) AND batch_group = 1);
INSERT INTO bs_err
SELECT 4, 'Instrument ''' || coalesce(@instrument_id, 'null') || ''' does not run '
          || coalesce(@test_group, 'null')
WHERE NOT EXISTS (SELECT 1 FROM labrack__instruments
                  WHERE instrument_id = trim(@instrument_id) AND test_group = trim(@test_group));
INSERT INTO bs_err
SELECT 5, 'Batch ' || @batch_id || ' does not exist'
WHERE @batch_id IS NOT NULL
  AND NOT EXISTS (SELECT 1 FROM labrack__instrument_batch_log WHERE batch_id = @batch_id);
INSERT INTO bs_err
SELECT 6, 'Batch ' || batch_name || ' is closed'
FROM labrack__instrument_batch_log
WHERE batch_id = @batch_id AND (Date_Completed IS NOT NULL OR fileName IS NOT NULL);
INSERT INTO bs_err
SELECT 7, 'Sample ' || sample_id || ' (position ' || position || ') does not exist'
FROM bs_samples
WHERE sample_id IS NOT NULL
  AND upper(coalesce(sample_type, 'SAMPLE')) = 'SAMPLE'
  AND NOT EXISTS (SELECT 1 FROM lab__samples s
                  WHERE s.lab_id = CAST(bs_samples.sample_id AS INTEGER)
                    AND CAST(s.lab_id AS TEXT) = bs_samples.sample_id AND s.lab_code = trim(@lab_code));
INSERT INTO bs_err
SELECT 8, 'Weight ''' || weight || ''' (position ' || position || ') is not a number'
FROM bs_samples
WHERE weight IS NOT NULL
  AND (weight GLOB '*[^0-9.]*' OR weight NOT GLOB '*[0-9]*' OR weight GLOB '*.*.*');
INSERT INTO bs_err
SELECT 9, 'Batch name ' || trim(@batch_name) || ' is taken by batch ' || batch_id
FROM labrack__instrument_batch_log
WHERE batch_name = trim(@batch_name) AND batch_id IS NOT @batch_id;

DROP TABLE IF EXISTS temp.bs_target;
CREATE TEMP TABLE bs_target AS
SELECT coalesce(@batch_id,
                (SELECT coalesce(max(batch_id), 0) + 1 FROM labrack__instrument_batch_log)) AS batch_id,
       coalesce(nullif(trim(@batch_name), ''),
                (SELECT batch_name FROM labrack__instrument_batch_log WHERE batch_id = @batch_id),
                g.prefix || '-' || g.day || '-' ||
                printf('%02d', 1 + (SELECT count(*) FROM labrack__instrument_batch_log
                                    WHERE batch_name LIKE g.prefix || '-' || g.day || '-%'))) AS batch_name
FROM (SELECT CASE upper(trim(@test_group)) WHEN 'KF' THEN 'KF' WHEN 'TAN AUTO' THEN 'TANA'
                  ELSE upper(replace(trim(coalesce(@test_group, 'BATCH')), ' ', '')) END AS prefix,
             strftime('%Y%m%d', 'now', 'localtime') AS day) g;

INSERT INTO labrack__instrument_batch_log
    (batch_id, batch_name, instrument_id, test_group, lab_code, sample_count, export_dir,
     Date_Created, Date_Updated)
SELECT t.batch_id, t.batch_name, i.instrument_id, i.test_group, trim(@lab_code),
       (SELECT count(*) FROM bs_samples), i.export_dir, now_text(), now_text()
FROM bs_target t
JOIN labrack__instruments i ON i.instrument_id = trim(@instrument_id)
WHERE @batch_id IS NULL AND NOT EXISTS (SELECT 1 FROM bs_err);

UPDATE labrack__instrument_batch_log
SET batch_name = (SELECT batch_name FROM bs_target),
    instrument_id = (SELECT instrument_id FROM labrack__instruments WHERE instrument_id = trim(@instrument_id)),
    sample_count = (SELECT count(*) FROM bs_samples),
    Date_Updated = now_text()
WHERE batch_id = @batch_id AND NOT EXISTS (SELECT 1 FROM bs_err);

DELETE FROM labrack__instrument_batch_samples
WHERE batch_id = @batch_id AND NOT EXISTS (SELECT 1 FROM bs_err);

INSERT INTO labrack__instrument_batch_samples (batch_id, position, sample_id, sample_type, weight, emp_num)
SELECT (SELECT batch_id FROM bs_target), position, sample_id, sample_type,
       CAST(weight AS REAL), CAST(emp_num AS INTEGER)
FROM bs_samples
WHERE NOT EXISTS (SELECT 1 FROM bs_err);

-- The samples given a weight, by laboratory id (an id written otherwise
-- than the number, with a leading zero say, names no sample). The updates
-- below search their table by that id (INDEXED BY its key): the planner
-- knows nothing of this work table's size and would read a small result
-- table whole.
DROP TABLE IF EXISTS temp.bs_weighed;
CREATE TEMP TABLE bs_weighed AS
SELECT CAST(sample_id AS INTEGER) AS lab_id
FROM bs_samples
WHERE weight IS NOT NULL AND CAST(CAST(sample_id AS INTEGER) AS TEXT) = sample_id;

UPDATE lab__testgroup_kf INDEXED BY sqlite_autoindex_lab__testgroup_kf_1
SET weight = (SELECT CAST(b.weight AS REAL) FROM bs_samples b WHERE b.sample_id = CAST(lab_id AS TEXT)),
    emp_num = coalesce((SELECT CAST(b.emp_num AS INTEGER) FROM bs_samples b
                        WHERE b.sample_id = CAST(lab_id AS TEXT)), emp_num)
WHERE upper(trim(@test_group)) = 'KF' AND date_completed IS NULL
  AND lab_id IN (SELECT lab_id FROM bs_weighed)
  AND NOT EXISTS (SELECT 1 FROM bs_err);

UPDATE lab__testgroup_tanauto INDEXED BY sqlite_autoindex_lab__testgroup_tanauto_1
SET weight = (SELECT CAST(b.weight AS REAL) FROM bs_samples b WHERE b.sample_id = CAST(lab_id AS TEXT)),
    emp_num = coalesce((SELECT CAST(b.emp_num AS INTEGER) FROM bs_samples b
                        WHERE b.sample_id = CAST(lab_id AS TEXT)), emp_num)
WHERE upper(trim(@test_group)) = 'TAN AUTO' AND date_completed IS NULL
  AND lab_id IN (SELECT lab_id FROM bs_weighed)
  AND NOT EXISTS (SELECT 1 FROM bs_err);

UPDATE lab__lab_tracking INDEXED BY sqlite_autoindex_lab__lab_tracking_1
SET weight = (SELECT CAST(b.weight AS REAL) FROM bs_samples b WHERE b.sample_id = CAST(lab_id AS TEXT))
WHERE test_group = trim(@test_group) AND status = 'READY'
  AND lab_id IN (SELECT lab_id FROM bs_weighed)
  AND NOT EXISTS (SELECT 1 FROM bs_err);

DROP TABLE IF EXISTS temp.bs_answer;
CREATE TEMP TABLE bs_answer (ERROR INTEGER, MESSAGE TEXT, BATCH_ID INTEGER, BATCH_NAME TEXT);
INSERT INTO bs_answer
SELECT e.code, e.message, @batch_id, NULL
FROM bs_err e
ORDER BY e.code
LIMIT 1;
INSERT INTO bs_answer
SELECT 0, 'Batch ' || t.batch_name || ' saved with ' || (SELECT count(*) FROM bs_samples) || ' samples',
       t.batch_id, t.batch_name
FROM bs_target t
WHERE NOT EXISTS (SELECT 1 FROM bs_err);

SELECT ERROR, MESSAGE, BATCH_ID, BATCH_NAME FROM bs_answer;
